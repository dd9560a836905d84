// Kdenlive 22.12 with the built description: the application itself under
// Xvfb and dbus-run-session, and a project as Kdenlive saves it rendered by
// melt (what Kdenlive's render runs), frame for frame against skyfork render.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "skyfork/standalone/png.h"
#include "support/descriptions.h"
#include "support/desktop.h"

namespace skyfork::test {
namespace {

// Checks the built description in two ways: the Kdenlive application loads it on a virtual display
// and its debug log is searched for the parameter count and the project's values, and the same
// project is rendered without the editor, by melt or kdenlive_render, and compared with skyfork
// render. Each test starts from an empty directory, into which WriteProject puts a copy of the
// storm project with its @ROOT@ mark replaced by that directory. The application test also needs
// the description in the fresh home before Kdenlive starts.
std::string WriteProject(const std::string& dir) {
    std::string text = ReadText(std::string(SKYFORK_TEST_DATA_DIR) + "/editors/data/storm.kdenlive");
    // Only the first mark is replaced, 6 being its length. If the project has none, find returns
    // npos and replace throws, which fails the test here.
    text.replace(text.find("@ROOT@"), 6, dir);
    const std::string path = dir + "/storm.kdenlive";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string KdenliveXml() {
    return BuiltShareDir() + "/kdenlive/effects/frei0r_skyfork.xml";
}

// Kdenlive under Xvfb with a fresh home in the test's folder (its runtime
// folders under a short path), the built description in the per-user folder
// docs/frei0r.md gives (~/.local/share/kdenlive/effects), opening the storm
// project, logging at debug level into kdenlive.log.
class KdenliveApp : public ::testing::Test {
protected:
    // Starts it for a test that also needs the programs in `more`; skips
    // the test, saying what to install, where one is missing.
    void Start(const std::string& name, const std::vector<std::string>& more = {}) {
        std::vector<std::string> programs = {"kdenlive", "Xvfb", "dbus-run-session", "ffmpeg"};
        programs.insert(programs.end(), more.begin(), more.end());
        for (const std::string& program : programs)
            if (!OnPath(program))
                GTEST_SKIP() << program << " is missing: apt-get install kdenlive xvfb dbus ffmpeg xdotool";
        dir_ = CleanDir(name);
        display_ = std::make_unique<VirtualDisplay>();
        ASSERT_TRUE(display_->ok()) << "Xvfb did not start";
        EnvList env = FreshHome(dir_, runtime_);
        const std::string effects = dir_ + "/home/.local/share/kdenlive/effects";
        std::filesystem::create_directories(effects);
        std::filesystem::copy_file(KdenliveXml(), effects + "/frei0r_skyfork.xml");
        env.push_back({"DISPLAY", display_->name()});
        env.push_back({"QT_LOGGING_RULES", "*.debug=true"});
        app_ = std::make_unique<Background>(
            std::vector<std::string>{"dbus-run-session", "--", "kdenlive", WriteProject(dir_)}, env,
            dir_ + "/kdenlive.log");
        ASSERT_TRUE(app_->started());
    }

    std::string dir_;
    ShortTempDir runtime_;
    std::unique_ptr<VirtualDisplay> display_;
    std::unique_ptr<Background> app_;  // stopped before the display goes
};

TEST_F(KdenliveApp, LoadsTheDescriptionFromTheUsersFolderAndTheProjectsKeyframes) {
    Start("kdenlive-app");
    if (IsSkipped() || HasFatalFailure()) return;
    Background& app = *app_;
    VirtualDisplay& display = *display_;
    const std::string& dir = dir_;
    const size_t described = KdenliveParams(ReadText(KdenliveXml())).size();
    const bool parsed = app.WaitForLog("END parsing of  \"frei0r.skyfork\"", std::chrono::seconds(120));
    display.Screenshot(dir + "/kdenlive.png");
    const std::string log = app.Log();
    app.Stop();
    ASSERT_TRUE(parsed) << "Kdenlive never set up the effect; its log:\n"
                        << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    // Our description, not one built from MLT's metadata (which keys the
    // parameters "0" to "29" and has a different count).
    EXPECT_NE(
        log.find("XML parsing of  \"frei0r.skyfork\" . found " + std::to_string(described) + " parameters"),
        std::string::npos)
        << LinesWith(log, "frei0r.skyfork");
    EXPECT_NE(log.find("Number of found parameters " + std::to_string(described)), std::string::npos)
        << LinesWith(log, "frei0r.skyfork");
    for (
        const char* line : {
            R"("frei0r.skyfork" : Setting parameter  "Origin X"  to  "00:00:00.000=0.25;00:00:00.960=0.75")",
            R"("frei0r.skyfork" : Setting parameter  "Conductivity State /100000"  to  "00:00:00.000=0;00:00:00.960=0.00024")",
            R"("frei0r.skyfork" : Setting parameter  "Lightning Type"  to  "2")",
        })
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << LinesWith(log, "frei0r.skyfork");
    EXPECT_EQ(LinesWith(log, "skyfork (frei0r)"), "") << "the adapter refused a value Kdenlive gave it";
}

struct Region {
    int32_t x0, y0, x1, y1;
};

// Pixels that differ between two screenshots within the region by more than
// the few levels a highlight's shading may wander between two shots.
size_t DifferingIn(const standalone::Image& a, const standalone::Image& b, Region r) {
    constexpr int kShading = 16;
    size_t n = 0;
    for (int32_t y = r.y0; y < r.y1 && y < a.height && y < b.height; ++y) {
        for (int32_t x = r.x0; x < r.x1 && x < a.width && x < b.width; ++x) {
            bool differs = false;
            for (int c = 0; c < 4; ++c)
                differs = differs || std::abs(a.pixel(x, y)[c] - b.pixel(x, y)[c]) > kShading;
            n += differs ? 1 : 0;
        }
    }
    return n;
}

// The screen once the region has stopped changing (Kdenlive redraws in its
// own time, later on a busy machine): shots a second apart until two agree,
// for at most a minute. The last shot stays at path.
standalone::Image Settled(const VirtualDisplay& display, const std::string& path, Region r) {
    standalone::Image last;
    for (int i = 0; i < 60; ++i) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (!display.Screenshot(path)) continue;
        standalone::Image shot = standalone::ReadPng(path);
        if (i > 0 && DifferingIn(last, shot, r) == 0) return shot;
        last = std::move(shot);
    }
    return last;
}

// As an editor looks for the effect and reads its panel, by mouse and keys:
// the Effects workspace's search finds it by what it does, and a row's name
// shows the effect's explanation. The coordinates are those of Kdenlive
// 22.12's first-run layout in a 1600 x 1000 window; the screenshots stay in
// the test's folder.
TEST_F(KdenliveApp, EffectSearchFindsItByWhatItDoesAndRowsExplainThemselves) {
    Start("kdenlive-search", {"xdotool"});
    if (IsSkipped() || HasFatalFailure()) return;
    Background& app = *app_;
    VirtualDisplay& display = *display_;
    const std::string& dir = dir_;
    ASSERT_TRUE(app.WaitForLog("END parsing of  \"frei0r.skyfork\"", std::chrono::seconds(120))) << app.Log();
    const auto pause = [](int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); };
    // The project's window, made the size of the screen; then the Effects workspace.
    RunResult sized = display.Do({"search", "--sync", "--onlyvisible", "--name", "storm / ", "windowsize",
                                  "--sync", "%1", "1600", "1000", "windowmove", "--sync", "%1", "0", "0"});
    ASSERT_EQ(sized.exitCode, 0) << sized.err;
    Settled(display, dir + "/window.png", {0, 0, 1600, 1000});
    ASSERT_EQ(display.Do({"mousemove", "1510", "18", "click", "1"}).exitCode, 0);
    Settled(display, dir + "/workspace.png", {0, 0, 1600, 1000});
    std::map<std::string, standalone::Image> found;
    constexpr Region kList = {0, 92, 262, 540};  // the list under the search field
    for (const char* word : {"skyfork", "lightning", "bolt", "qqzzxx"}) {
        display.Do({"mousemove", "132", "75", "click", "1", "key", "ctrl+a", "type", "--delay", "40", word});
        found[word] = Settled(display, dir + "/search-" + word + ".png", kList);
    }
    // One entry, the same for each word that finds it.
    EXPECT_GT(DifferingIn(found["skyfork"], found["qqzzxx"], kList), 300u)
        << "the list looks the same when nothing is found (search-*.png in " << dir << ")";
    for (const char* word : {"lightning", "bolt"})
        EXPECT_EQ(DifferingIn(found["skyfork"], found[word], kList), 0u)
            << "searching \"" << word << "\" did not find what \"skyfork\" finds (search-*.png in " << dir
            << ")";
    // The clip selected, the effect's rows show; resting on "Lightning Type"
    // brings up its explanation, every type on a line.
    constexpr Region kStack = {230, 40, 900, 540}, kTip = {300, 115, 800, 380};
    display.Do({"mousemove", "494", "712", "click", "1"});
    const standalone::Image stack = Settled(display, dir + "/stack.png", kStack);
    display.Do({"mousemove", "311", "104", "sleep", "0.5", "mousemove", "313", "104"});
    standalone::Image tip;
    for (int i = 0; i < 30 && DifferingIn(stack, tip, kTip) < 20000; ++i) {
        pause(1);
        if (display.Screenshot(dir + "/tooltip.png")) tip = standalone::ReadPng(dir + "/tooltip.png");
    }
    app.Stop();
    EXPECT_GE(DifferingIn(stack, tip, kTip), 20000u)
        << "no tooltip on \"Lightning Type\" (stack.png and tooltip.png in " << dir << ")";
}

// Kdenlive saves its black track and main tractor twenty minutes past the
// project's end: melt renders the project's own frames when told its in and
// out, as docs/frei0r.md's command tells it.
TEST(KdenliveProject, RendersThroughMeltFrameForFrameAsSkyforkRender) {
    if (!OnPath("melt")) GTEST_SKIP() << "melt is missing: apt-get install melt";
    const std::string dir = CleanDir("kdenlive-render");
    ExpectStormRendersAsSkyfork(WriteProject(dir), dir, {"in=0", "out=24"});
}

// Applied to a clip and left as it comes, the effect keeps the clip's picture:
// Kdenlive writes every row of the description at its default.
TEST(KdenliveProject, AClipAtTheDefaultsKeepsItsPicture) {
    for (const char* program : {"melt", "ffmpeg"})
        if (!OnPath(program)) GTEST_SKIP() << program << " is missing: apt-get install melt ffmpeg";
    Properties filter = {{"mlt_service", "frei0r.skyfork"}, {"kdenlive_id", "frei0r.skyfork"}};
    for (const KdenliveParam& p : KdenliveParams(ReadText(KdenliveXml())))
        filter.push_back({p.attrs.at("name"), p.attrs.at("default")});
    ExpectClipKeptOutsideTheBolt(filter, CleanDir("kdenlive-defaults"));
}

// Kdenlive's own render: kdenlive_render runs melt on the project with the
// render's consumer in it, as the Render dialog writes it.
TEST(KdenliveProject, RendersThroughKdenliveRenderAsSkyforkRender) {
    for (const char* program : {"kdenlive_render", "melt"})
        if (!OnPath(program)) GTEST_SKIP() << program << " is missing: apt-get install kdenlive melt";
    const std::string dir = CleanDir("kdenlive-render-job");
    std::string text = ReadText(WriteProject(dir));
    const std::string pattern = dir + "/r_%02d.png";
    text.replace(
        text.find(" <profile "), 0,
        " <consumer mlt_service=\"avformat\" target=\"" + pattern +
            "\" vcodec=\"png\" pix_fmt=\"rgba\" start_number=\"0\" in=\"0\" out=\"24\" real_time=\"-1\"/>\n");
    const std::string job = dir + "/render.mlt";
    std::ofstream(job, std::ios::binary) << text;
    const ShortTempDir runtime;
    EnvList env = FreshHome(dir, runtime);
    for (auto& [key, value] : env)
        if (key == "QT_QPA_PLATFORM") value = "offscreen";  // the render job opens no window
    RunResult r = RunProgram({"kdenlive_render", "/usr/bin/melt", job, pattern}, env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(LinesWith(r.err, "skyfork (frei0r)"), "");
    ExpectStormFramesAsSkyfork(dir, "r_%02d.png");
}

}  // namespace
}  // namespace skyfork::test
