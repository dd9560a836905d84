// Pitivi (Debian's, under Xvfb and a session bus of its own) editing a
// project with the element: a plug-in of Pitivi's own kind, installed for
// the test's user, runs in Pitivi's window what a user's gestures run (the
// effect dropped on the clip, its Lightning Type popup and Glow Radius
// slider changed, Origin X keyframed and its keyframes dragged, the project
// saved), and the saved project, rendered by ges-launch-1.0, equals skyfork
// render with the same values and keys, frame for frame.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "editors/support/desktop.h"
#include "support/gstreamer.h"

namespace skyfork::test {
namespace {

namespace fs = std::filesystem;
using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::Pair;

// The clip: ten frames of the plate at 25 per second; Pitivi keys a
// property at the clip's start and at its end (0.4 s, frame 10).
constexpr int kLastFrame = 9;

TEST(PitiviApp, EditsTheEffectAndItsProjectRendersAsSkyforkRender) {
    const std::string missing =
        MissingGstPrograms({"pitivi", "Xvfb", "dbus-run-session", "ges-launch-1.0", "ffmpeg"});
    if (!missing.empty()) GTEST_SKIP() << missing << " (Pitivi: apt-get install pitivi xvfb dbus)";
    const std::string dir = CleanDir("pitivi");
    ShortTempDir scratch;
    ASSERT_FALSE(scratch.path().empty());
    EnvList env = FreshHome(scratch.path(), scratch);
    const std::string home = scratch.path() + "/home";

    // A project as Pitivi would have saved it: the plate as a clip.
    const std::string plate = dir + "/plate.png", project = dir + "/storm.xges";
    MakePlate(plate, 320, 180, true);
    RunResult made = RunGst(dir, {"ges-launch-1.0", "--track-types=video", "+track", "video",
                                  std::string("restrictions=") + kTrackRestrictions, "+clip", FileUri(plate),
                                  "duration=0.4", "--save-only", project});
    ASSERT_EQ(made.exitCode, 0) << made.err;

    // The plug-in, installed and switched on for this user as Pitivi's
    // Preferences would.
    const fs::path plugins = home + "/.local/share/pitivi/plugins/skyforkcheck";
    fs::create_directories(plugins);
    for (const char* file : {"skyforkcheck.plugin", "skyforkcheck.py"})
        fs::copy_file(fs::path(SKYFORK_TEST_DATA_DIR) / "gstreamer/data/pitivi" / file, plugins / file);
    fs::create_directories(home + "/.config/pitivi");
    std::ofstream(home + "/.config/pitivi/pitivi.conf") << "[plugins]\nactive-plugins = \n\tskyforkcheck\n";

    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    for (const auto& variable : GstEnv(dir))
        env.push_back(variable);
    env.push_back({"DISPLAY", display.name()});
    env.push_back({"LIBGL_ALWAYS_SOFTWARE", "1"});
    const std::string resultPath = dir + "/result.json";
    env.push_back({"SKYFORK_PITIVI_RESULT", resultPath});
    Background pitivi({"dbus-run-session", "--", "pitivi", project}, env, dir + "/pitivi.log");
    ASSERT_TRUE(pitivi.started());
    const bool ended = pitivi.WaitForExit(std::chrono::seconds(180));
    if (!ended) display.Screenshot(dir + "/stuck.png");
    const std::string log = pitivi.Log();
    pitivi.Stop();
    ASSERT_TRUE(ended) << "Pitivi did not finish (dir/stuck.png shows it); its log:\n"
                       << log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
    std::ifstream in(resultPath);
    ASSERT_TRUE(in.good()) << "the plug-in wrote nothing; Pitivi's log:\n" << log;
    const nlohmann::json result = nlohmann::json::parse(in);
    ASSERT_FALSE(result.contains("error")) << result["error"].get<std::string>();
    EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("Traceback"))) << "Pitivi raised";

    // Listed among the video effects, once, by its name.
    EXPECT_EQ(result["listed"], 1);
    EXPECT_EQ(result["human_name"], "Skyfork Lightning");
    // Every parameter once in the effect's panel, the popup with its items.
    const std::vector<std::string> controls = result["controls"];
    EXPECT_EQ(std::set<std::string>(controls.begin(), controls.end()).size(), controls.size());
    EXPECT_THAT(controls,
                ::testing::IsSupersetOf({"lightning-type", "origin-x", "origin-y", "contextual-control-x",
                                         "glow-radius", "composite-on-original", "preset", "crawl"}));
    EXPECT_EQ(controls.size(), 28u) << "26 parameters (the points as X and Y) and preset and crawl";
    EXPECT_THAT(result["popup_items"].get<std::vector<std::string>>(),
                ElementsAre("Direction", "Strike", "Breaking", "Bouncey", "Omni", "Anywhere", "Vertical",
                            "Two-Way Strike"));
    EXPECT_EQ(result["lightning_type"], 2) << "the popup changes the type";
    EXPECT_EQ(result["glow_radius"], 25.0);
    // Sliders and points keyframable; popups and checkboxes are not, in Pitivi.
    EXPECT_THAT(result["keyframe_buttons"].get<std::vector<std::string>>(),
                ::testing::IsSupersetOf({"origin-x", "origin-y", "glow-radius", "conductivity-state"}));
    EXPECT_THAT(result["keyframe_buttons"].get<std::vector<std::string>>(),
                ::testing::Not(::testing::Contains("lightning-type")));
    // Pitivi's first keyframes: its own arithmetic puts them at the range's
    // minimum plus the declared default (0.45 - 1), whatever the value was.
    EXPECT_EQ(result["binding"], "direct");
    const auto keyframes = [&](const char* name) {
        std::vector<std::pair<int64_t, double>> list;
        for (const auto& k : result[name])
            list.emplace_back(k[0].get<int64_t>(), k[1].get<double>());
        return list;
    };
    EXPECT_THAT(keyframes("first_keyframes"),
                ElementsAre(Pair(0, DoubleNear(-0.55, 1e-9)), Pair(400000000, DoubleNear(-0.55, 1e-9))));
    // Points span a frame's room beyond each edge, -1 to 2 of the frame: a
    // drag to a quarter of the curve's height lands off the frame's left
    // edge, one to its middle at the frame's centre.
    EXPECT_THAT(keyframes("keyframes"), ElementsAre(Pair(0, -0.25), Pair(400000000, 0.5)));
    ASSERT_EQ(result["saved"], true);

    // The saved project, rendered as Pitivi's users render it without Pitivi.
    RunResult r =
        RunGst(dir, {"ges-launch-1.0", "--load", project, "--outputuri", FileUri(dir + "/storm.mkv"),
                     "--format", "video/x-matroska:video/x-ffv,ffvversion=1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    RunResult decoded = RunProgram({"ffmpeg", "-v", "error", "-y", "-i", dir + "/storm.mkv", "-pix_fmt",
                                    "rgba", "-start_number", "0", dir + "/pitivi_%02d.png"});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    EXPECT_FALSE(fs::exists(FramePath(dir + "/pitivi_%02d.png", kLastFrame + 1))) << "ten frames, no more";
    RenderReference(plate,
                    {"--set", "Lightning Type=Strike", "--set", "Glow Radius=25", "--key", "Origin@0=-25%,5%",
                     "--key", "Origin@10=50%,5%"},
                    0, kLastFrame, dir + "/ref_%02d.png");
    ExpectSameFrames(dir, "pitivi", kLastFrame);
}

}  // namespace
}  // namespace skyfork::test
