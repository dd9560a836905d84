// What the command says to a user finding their way: the closest subcommand
// or option to a mistyped one, warnings for keys that do not do what they
// seem; and the crawl and motion blur that make animation easy.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "skyfork/standalone/image.h"
#include "skyfork/standalone/motion_blur.h"
#include "skyfork/standalone/png.h"
#include "support/run_cli.h"

namespace skyfork::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Each mistyped command line must exit with 2, say one line on stderr and leave the directory
// empty. The last two cases hold words too far from any known one: there "(see" follows straight
// after the word, so a far-fetched suggestion would fail them.
TEST(Typos, AreAnsweredWithTheClosestKnownWord) {
    struct Case {
        std::vector<std::string> args;
        // A substring of stderr, not the whole line.
        const char* message;
    };
    const Case cases[] = {
        {{"rendr", "--out", "x.png"}, "unknown command \"rendr\"; did you mean \"render\"?"},
        {{"parms"}, "did you mean \"params\"?"},
        {{"--plugn", "x.so", "about"}, "unknown option --plugn; did you mean \"--plugin\"?"},
        // Reported before the missing --out it caused.
        {{"render", "--ouput", "x.png"}, "unknown option --ouput for render; did you mean \"--out\"?"},
        {{"render", "--size", "8x8", "--frmes=0-3", "--out", "x_%d.png"}, "did you mean \"--frames\"?"},
        {{"render", "--lang", "x.json", "--stat", "--out", "x.png"}, "did you mean \"--stats\"?"},
        {{"demo", "--animat"}, "did you mean \"--animate\"?"},
        {{"render", "--xyzzy", "--out", "x.png"}, "unknown option --xyzzy for render (see"},
        {{"frobnicate"}, "unknown command \"frobnicate\" (see"},
    };
    const std::string dir = FreshDir("typos");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        // The output names in the cases are relative, so dir is passed along for the emptiness
        // check after the loop to mean something.
        CliResult r = RunCli(c.args, dir);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.message));
        // One newline means one message: neither a usage text nor a second complaint, such as one
        // about --out, may follow the first.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_TRUE(ListDir(dir).empty());
    // Known words that merely lack something keep the parser's own message.
    CliResult missing = RunCli({"render", "--size", "8x8"});
    EXPECT_THAT(missing.err, HasSubstr("--out"));
    EXPECT_THAT(missing.err, Not(HasSubstr("did you mean")));
}

}  // namespace
}  // namespace skyfork::testing

namespace skyfork::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Arguments for a small four-frame render at 24 fps, which the tests below vary through more. As
// frames 0-3 are written, out needs a %d for the frame number. The rate matters to the callers'
// arithmetic: frame 3 lies 3/24 = 0.125 s after frame 0.
std::vector<std::string> Bolt(const std::string& out, std::vector<std::string> more) {
    std::vector<std::string> args = {"render", "--size", "96x54", "--frames",      "0-3",
                                     "--fps",  "24",     "--set", "Glow Radius=6", "-q"};
    args.insert(args.end(), more.begin(), more.end());
    args.insert(args.end(), {"--out", out});
    return args;
}

// A crawl is a rate per second: 8 a second over the 0.125 s from frame 0 to frame 3 adds 1, so a
// state of 5 ends at 6, just what the two keys say. The files are compared byte for byte, so the
// frames in between must agree too.
TEST(Crawl, IsTheTwoKeysItStandsFor) {
    const std::string dir = FreshDir("crawl");
    ASSERT_EQ(RunCli(Bolt(dir + "/c_%d.png", {"--set", "Conductivity State=5", "--crawl", "8"})).exitCode, 0);
    ASSERT_EQ(RunCli(Bolt(dir + "/k_%d.png",
                          {"--key", "Conductivity State@0=5", "--key", "Conductivity State@3=6"}))
                  .exitCode,
              0);
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(ReadFile(dir + "/c_" + std::to_string(f) + ".png"),
                  ReadFile(dir + "/k_" + std::to_string(f) + ".png"))
            << "frame " << f;
    // Without this, a crawl and keys that both did nothing would pass the loop above.
    EXPECT_NE(ReadFile(dir + "/c_0.png"), ReadFile(dir + "/c_3.png"));
}

TEST(MotionBlur, AveragesTheShutterAndLeavesStillValuesAlone) {
    const std::string dir = FreshDir("motion_blur");
    const std::vector<std::string> fast = {"--crawl", "24"};  // a new bolt every frame
    // Takes more by value, so fast stays as it is for the next render.
    auto with = [&](std::vector<std::string> more, std::vector<std::string> blur) {
        more.insert(more.end(), blur.begin(), blur.end());
        return more;
    };
    ASSERT_EQ(RunCli(Bolt(dir + "/sharp_%d.png", fast)).exitCode, 0);
    ASSERT_EQ(RunCli(Bolt(dir + "/one_%d.png", with(fast, {"--motion-blur", "1"}))).exitCode, 0);
    // Six samples with the shutter open for the whole frame; the {6, 1} given to SampleTimes below
    // must stay the same.
    ASSERT_EQ(RunCli(Bolt(dir + "/blur_%d.png", with(fast, {"--motion-blur", "6:1"}))).exitCode, 0);
    ASSERT_EQ(RunCli(Bolt(dir + "/still_%d.png", {})).exitCode, 0);
    // No shutter is given here; its default does not matter, since no value changes while it is
    // open.
    ASSERT_EQ(RunCli(Bolt(dir + "/still_blur_%d.png", {"--motion-blur", "6"})).exitCode, 0);
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        const std::string n = std::to_string(f) + ".png";
        EXPECT_EQ(ReadFile(dir + "/one_" + n), ReadFile(dir + "/sharp_" + n)) << "one sample is the frame";
        EXPECT_EQ(ReadFile(dir + "/still_blur_" + n), ReadFile(dir + "/still_" + n))
            << "samples of unchanging values average to the same frame";
    }
    // Frame 2 is the average of the states the crawl passes within its shutter
    // (the state is the time in frames here), each rendered on its own.
    standalone::FrameAverage average;
    // Rebuilds the blurred frame 2 from single renders. The crawl of 24 a second at 24 fps moves
    // the state by 1 a frame from 0, so a sample's time in frames can be set directly as its
    // state. Size and Glow Radius must match those in Bolt, or the average would be of another
    // picture.
    for (double time : standalone::SampleTimes(2, {6, 1})) {
        char state[64];
        // 17 significant digits bring a double back exactly; fewer could render a slightly
        // different state and break the exact comparison below.
        std::snprintf(state, sizeof state, "Conductivity State=%.17g", time);
        // Every sample goes to the same file, hence -y; it is read back before the next one
        // replaces it.
        CliResult r = RunCli({"render", "--size", "96x54", "--set", "Glow Radius=6", "--set", state, "-q",
                              "-y", "--out", dir + "/sample.png"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        average.Add(standalone::ReadPng(dir + "/sample.png"));
    }
    // Pixels are compared rather than files, because the average exists only in memory.
    EXPECT_EQ(average.Result().argb, standalone::ReadPng(dir + "/blur_2.png").argb);
    EXPECT_NE(ReadFile(dir + "/blur_2.png"), ReadFile(dir + "/sharp_2.png"));
}

TEST(Params, ShowTheSecondPointsLabelsAndNoSeparatorRow) {
    CliResult table = RunCli({"params"});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    EXPECT_THAT(table.out, HasSubstr("4 Bouncey, 6 Omni, 7 Anywhere"));
    EXPECT_THAT(table.out, Not(HasSubstr("(-")));
    EXPECT_THAT(table.out,
                HasSubstr("shown as Direction for Direction, Strike, Breaking, Bouncey, Two-Way Strike; "
                          "Outer Radius for Omni, Anywhere; Not in Use (disabled) for Vertical"));
    CliResult json = RunCli({"params", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const nlohmann::json list = nlohmann::json::parse(json.out);
    // The second point is found by its place in the list, so a parameter inserted before it breaks
    // this test. In JSON each lightning type maps to its label, and types that disable the point
    // are listed apart.
    const nlohmann::json& second = list.at(2);
    EXPECT_EQ(second.at("labels").at("Omni"), "Outer Radius");
    EXPECT_EQ(second.at("labels").at("Two-Way Strike"), "Direction");
    EXPECT_EQ(second.at("disabledFor"), nlohmann::json::array({"Vertical"}));
    EXPECT_FALSE(list.at(0).contains("labels"));
}

TEST(KeysAndCrawl, MistakesAreWarnedAboutOrRefused) {
    const std::string dir = FreshDir("key_warnings");
    // Two keys on frame 1, where the later wins, and one on frame 60 of a render that ends at 3:
    // both are only warned about, and the render succeeds.
    CliResult warned = RunCli(Bolt(
        dir + "/w_%d.png", {"--key", "Forking@1=0.2", "--key", "Forking@1=0.4", "--key", "Forking@60=1"}));
    ASSERT_EQ(warned.exitCode, 0) << warned.err;
    EXPECT_THAT(warned.err, HasSubstr("warning: --key \"Forking@1=0.4\" replaces --key \"Forking@1=0.2\""));
    EXPECT_THAT(warned.err,
                HasSubstr("warning: --key \"Forking@60=1\" lies outside the rendered frames 0-3"));
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The crawl of -100 would take the state from 0 to -12.5 by frame 3, below the least allowed.
    // In "4:2" the shutter of 2 is more than a whole frame.
    const Case cases[] = {
        {{"--crawl", "fast"}, "bad --crawl \"fast\""},
        {{"--crawl", "1", "--key", "Conductivity State@0=2"},
         "a crawl and keys of \"Conductivity State\" both given"},
        {{"--crawl", "-100"}, "outside 0 to 32767"},
        {{"--motion-blur", "0"}, "--motion-blur: bad motion blur \"0\""},
        {{"--motion-blur", "4:2"}, "SHUTTER the open fraction"},
    };
    // Taken after the render above, whose frames are already here, so the comparison at the end
    // shows only what a refused command wrote.
    const std::vector<std::string> before = ListDir(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CliResult r = RunCli(Bolt(dir + "/x_%d.png", c.args));
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(ListDir(dir), before);
}

}  // namespace
}  // namespace skyfork::testing

namespace skyfork::testing {
namespace {

// ffmpeg's frei0r filter takes 37 positions: the command writes them for a
// look, leaving empty what the filter holds already.
TEST(FfmpegArgument, LeavesEmptyWhatTheFilterHoldsAlready) {
    const std::string dir = FreshDir("ffmpeg-argument");
    WriteFile(dir + "/look.json", R"({"Glow Radius": 12, "Origin": [100, 40]})");
    // Values are separated by |, and the line stops at the last one needed. Three bars before
    // 0.25/0.1 put Origin at position 4: 160/640 and 36/360. The preset comes first, and Core
    // Opacity, seven bars later at position 8, turns from 40 percent into 0.4.
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{}, "-vf frei0r=skyfork\n"},
        {{"--set", "Composite on Original=off"}, "-vf 'frei0r=skyfork:|||||||||||||||||n'\n"},
        {{"--set", "Lightning Type=Two-Way Strike", "--set", "Glow Color=#FF3050"},
         "-vf 'frei0r=skyfork:||Two-Way Strike|||||||||#FF3050'\n"},
        // The preset's pixels need no size where they stay the preset's.
        {{"--preset", dir + "/look.json", "--set", "Core Opacity=40"},
         "-vf 'frei0r=skyfork:" + std::string(dir) + "/look.json|||||||0.4'\n"},
        {{"--set", "Origin=160,36", "--size", "640x360"}, "-vf 'frei0r=skyfork:|||0.25/0.1'\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"params", "--frei0r"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CliResult r = RunCli(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_NE(r.out.rfind("\n-vf "), std::string::npos) << r.out;
        // Compares from the last -vf to the end of the output, so nothing may be printed after
        // that line.
        EXPECT_EQ(r.out.substr(r.out.rfind("\n-vf ") + 1), c.line);
    }
    // Every position listed, with the value and what it stands for.
    CliResult listed = RunCli({"params", "--frei0r", "--set", "Glow Radius=30"});
    EXPECT_THAT(listed.out,
                HasSubstr("\n10  Glow Radius                 double    0.07268170426065163  30\n"));
    EXPECT_THAT(listed.out, HasSubstr("\n37  Termination Threshold /100  double    1"));
}

TEST(FfmpegArgument, SaysWhatPositionsCannotSay) {
    const std::string dir = FreshDir("ffmpeg-argument-refusals");
    WriteFile(dir + "/look.json", R"({"Glow Radius": 12})");
    // The Glow Radius of 50 is refused because an empty position and the filter's default mean the
    // same: the preset's 12 would win, and the user's 50 would be lost without a word.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"params", "--frei0r", "--set", "Origin=100,40"},
         "\"Origin\" is given in pixels, and ffmpeg takes fractions of the frame: give the size of the video "
         "ffmpeg filters (--size WxH), or the point in percent"},
        {{"params", "--frei0r", "--preset", dir + "/look.json", "--set", "Glow Radius=50"},
         "\"Glow Radius\" 50 is the filter's default, which by position leaves the preset's 12 in force: "
         "change "
         "the preset instead"},
        {{"params", "--frei0r", "--set", "Glow Radius=900"}, "Glow Radius"},
        {{"params", "--frei0r", "--size", "640"}, "640"},
        {{"params", "--set", "Glow Radius=30"}, "--preset, --set and --size go with --frei0r"},
        {{"params", "--frei0r", "--json"}, "excludes"},
    };
    for (const auto& c : cases) {
        CliResult r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.message));
        // A refused command prints nothing on stdout, so no half-made argument can be taken for a
        // good one.
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace skyfork::testing
