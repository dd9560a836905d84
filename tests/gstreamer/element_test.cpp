// The "skyfork" GStreamer element as GStreamer's own programs use it:
// gst-inspect-1.0 describing it, gst-launch-1.0 pipelines with its
// properties, frame for frame against skyfork render.
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "skyfork/standalone/png.h"
#include "support/gstreamer.h"

namespace skyfork::test {
namespace {

using ::testing::HasSubstr;

class GstElement : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = MissingGstPrograms({"gst-launch-1.0", "gst-inspect-1.0", "ffmpeg"});
        if (!missing.empty()) GTEST_SKIP() << missing;
        dir_ =
            CleanDir("gst-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        plate_ = dir_ + "/plate.png";
        MakePlate(plate_, 320, 180);
    }

    // frames of the plate at 25 frames per second through the element in
    // the given byte order, into dir/gst_%02d.png.
    RunResult Launch(int frames, const std::vector<std::string>& properties,
                     const std::string& format = "RGBA") {
        std::vector<std::string> argv = {"gst-launch-1.0",
                                         "-q",
                                         "filesrc",
                                         "location=" + plate_,
                                         "!",
                                         "pngdec",
                                         "!",
                                         "imagefreeze",
                                         "num-buffers=" + std::to_string(frames),
                                         "!",
                                         "video/x-raw,framerate=25/1",
                                         "!",
                                         "videoconvert",
                                         "!",
                                         "video/x-raw,format=" + format,
                                         "!",
                                         "skyfork"};
        argv.insert(argv.end(), properties.begin(), properties.end());
        argv.insert(argv.end(), {"!", "videoconvert", "!", "video/x-raw,format=RGBA", "!", "pngenc", "!",
                                 "multifilesink", "location=" + dir_ + "/gst_%02d.png"});
        return RunGst(dir_, argv);
    }

    std::string dir_, plate_;
};

// What a user types: every parameter once under its GStreamer name (a point
// as its X and Y), the element's own three, and nothing else of the effect.
TEST_F(GstElement, InspectListsEveryParameterOnceWithItsRangeAndItems) {
    std::string text;
    RunResult r = RunGst(dir_, {"gst-inspect-1.0", "skyfork"}, &text);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no warnings while the class is made (a property named twice warns)";
    EXPECT_THAT(text, HasSubstr("Filter/Effect/Video"));

    const std::set<std::string> expected = {
        "lightning-type", "origin-x", "origin-y", "contextual-control-x", "contextual-control-y",
        "conductivity-state", "core-radius", "core-opacity", "core-color", "glow-radius", "glow-opacity",
        "glow-color", "alpha-obstacle", "turbulence", "forking", "decay", "decay-main-core",
        "composite-on-original", "complexity", "min-fork-distance", "termination-threshold",
        "main-core-collision-only", "fractal-type", "core-drain", "fork-strength", "fork-variation", "preset",
        "crawl",
        // GstObject's and GstBaseTransform's own.
        "name", "parent", "qos"};
    std::multiset<std::string> listed;
    const std::regex propertyLine(R"(^  ([a-z][a-z-]*)\s*:)");
    std::istringstream lines(text.substr(text.find("Element Properties:")));
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, propertyLine)) listed.insert(m[1]);
    }
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected);
    EXPECT_EQ(listed.size(), expected.size()) << "a property listed twice";

    // Ranges as the effect declares them, defaults as it declares them.
    struct Range {
        const char* property;
        const char* range;  // gst-inspect's "Range: A - B Default: D", spaces squeezed
    };
    const Range ranges[] = {
        {"alpha-obstacle", "Double. Range: -100 - 100 Default: 0"},
        {"conductivity-state", "Double. Range: 0 - 32767 Default: 0"},
        {"termination-threshold", "Double. Range: 0.25 - 100 Default: 100"},
        {"decay", "Double. Range: 0 - 100 Default: 0.2999878"},
        {"complexity", "Integer. Range: 1 - 10 Default: 6"},
        {"min-fork-distance", "Integer. Range: 8 - 1024 Default: 64"},
        // A point: a frame's room beyond each edge.
        {"origin-x", "Double. Range: -1 - 2 Default: 0.45"},
        {"contextual-control-y", "Double. Range: -1 - 2 Default: 0.95"},
        {"glow-color", "Unsigned Integer. Range: 0 - 4294967295 Default: 4281479935"},  // 0xFF3232FF
        {"composite-on-original", "Boolean. Default: true"},  // over a clip, as every host applies it
    };
    const std::string squeezed = std::regex_replace(text, std::regex(" +"), " ");
    for (const Range& row : ranges) {
        // A long name runs into its colon.
        size_t at = squeezed.find(std::string("\n ") + row.property + " :");
        if (at == std::string::npos) at = squeezed.find(std::string("\n ") + row.property + ":");
        ASSERT_NE(at, std::string::npos) << row.property;
        const size_t end = squeezed.find("\n ", squeezed.find("flags:", at));
        EXPECT_THAT(squeezed.substr(at, squeezed.find('\n', end + 1) - at), HasSubstr(row.range))
            << row.property;
    }

    // Every lightning type under its number, nick and the popup's text; the
    // popup's separator row is no type.
    struct Item {
        int number;
        const char* nick;
        const char* text;
    };
    const Item types[] = {{1, "direction", "Direction"}, {2, "strike", "Strike"},
                          {3, "breaking", "Breaking"},   {4, "bouncey", "Bouncey"},
                          {6, "omni", "Omni"},           {7, "anywhere", "Anywhere"},
                          {8, "vertical", "Vertical"},   {9, "two-way-strike", "Two-Way Strike"}};
    for (const Item& t : types) {
        EXPECT_THAT(squeezed,
                    HasSubstr("(" + std::to_string(t.number) + "): " + t.nick + " - " + t.text + "\n"))
            << t.text;
    }
    EXPECT_THAT(squeezed, ::testing::Not(HasSubstr("(5):"))) << "the separator";
    EXPECT_THAT(squeezed, HasSubstr("(3): spline - Spline"));
    EXPECT_THAT(squeezed, HasSubstr("shown as Direction, Outer Radius or Not in Use by Lightning Type"));
}

// Every property set, in each byte order the element takes, equals skyfork
// render given the same values; the crawl runs by the buffers' running time.
TEST_F(GstElement, EveryPropertyInEveryByteOrderEqualsSkyforkRender) {
    const std::vector<std::string> properties = {"lightning-type=breaking",
                                                 "origin-x=0.25",
                                                 "origin-y=0.1",
                                                 "contextual-control-x=0.75",
                                                 "contextual-control-y=0.9",
                                                 "conductivity-state=3.5",
                                                 "core-radius=3",
                                                 "core-opacity=90",
                                                 "core-color=0xFFFFF0C0",
                                                 "glow-radius=30",
                                                 "glow-opacity=60",
                                                 "glow-color=0xC0FF3050",
                                                 "alpha-obstacle=20",
                                                 "turbulence=1.5",
                                                 "forking=0.5",
                                                 "decay=0.5",
                                                 "decay-main-core=true",
                                                 "complexity=5",
                                                 "min-fork-distance=32",
                                                 "termination-threshold=50",
                                                 "main-core-collision-only=true",
                                                 "fractal-type=spline",
                                                 "core-drain=10",
                                                 "fork-strength=60",
                                                 "fork-variation=30",
                                                 "crawl=12"};
    std::vector<std::string> same = EveryParameterSet();
    same.insert(same.end(), {"--fps", "25", "--crawl", "12"});
    RenderReference(plate_, same, 0, 2, dir_ + "/ref_%02d.png");
    ASSERT_GT(DifferingPixels(standalone::ReadPng(plate_), standalone::ReadPng(dir_ + "/ref_02.png")), 500u)
        << "the bolt shows";
    for (const char* format : {"ARGB", "RGBA", "BGRA", "ABGR"}) {
        RunResult r = Launch(3, properties, format);
        ASSERT_EQ(r.exitCode, 0) << format << ":\n" << r.err;
        EXPECT_EQ(r.err, "") << format;
        ExpectSameFrames(dir_, "gst", 2);
    }
}

// The bolts on a layer of their own: the frame is the effect's transparent
// one with the bolt.
TEST_F(GstElement, ALayerOfItsOwn) {
    RunResult r = Launch(1, {"origin-x=0.125", "origin-y=0.17", "contextual-control-x=0.9375",
                             "lightning-type=strike", "composite-on-original=false"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    RenderReference(plate_,
                    {"--set", "Origin=40,30.6", "--set", "Contextual Control=300,171", "--set",
                     "Lightning Type=Strike", "--set", "Composite on Original=off"},
                    0, 0, dir_ + "/ref_%02d.png");
    ExpectSameFrames(dir_, "gst", 0);
    EXPECT_EQ(standalone::ReadPng(dir_ + "/gst_00.png").pixel(319, 0)[0], 0) << "transparent off the bolt";
}

// Points off the frame, as skyfork render takes them in percent: a bolt
// entering from just beyond an edge (one starting further out ends at
// once), aimed at a point beyond the frame, or striking back to a far
// origin; each is taken and paints what the command paints.
TEST_F(GstElement, PointsOffTheFrameEqualSkyforkRender) {
    struct Case {
        const char* where;
        std::vector<std::string> properties;
        std::vector<std::string> same;
    };
    const Case cases[] = {
        {"from just above the frame",
         {"origin-x=0.3", "origin-y=-0.05", "lightning-type=strike"},
         {"--set", "Origin=30%,-5%", "--set", "Lightning Type=Strike"}},
        {"towards a point beyond the right edge and below the frame",
         {"contextual-control-x=1.75", "contextual-control-y=1.9", "lightning-type=strike"},
         {"--set", "Contextual Control=175%,190%", "--set", "Lightning Type=Strike"}},
        {"striking back to the span's far corner",
         {"origin-x=-1", "origin-y=2", "lightning-type=two-way-strike"},
         {"--set", "Origin=-320,360", "--set", "Lightning Type=Two-Way Strike"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        RenderReference(plate_, c.same, 0, 0, dir_ + "/ref_%02d.png");
        RunResult r = Launch(1, c.properties);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "") << "taken without a warning";
        ExpectSameFrames(dir_, "gst", 0);
        EXPECT_GT(DifferingPixels(standalone::ReadPng(plate_), standalone::ReadPng(dir_ + "/gst_00.png")),
                  100u)
            << "the bolt from off the frame shows on it";
    }
}

// The preset gives the values of the properties not set: those set win,
// whether before the preset or after it (GES sets a project's properties in
// an order of its own).
TEST_F(GstElement, PresetUnderThePropertiesSetWhateverTheirOrder) {
    const std::string preset = dir_ + "/look.json";
    std::ofstream(preset) << R"({"Lightning Type": "Strike", "Origin": [64, 20], "Core Opacity": 40,
                                 "Glow Color": "#20FF60"})";
    RenderReference(plate_, {"--preset", preset, "--set", "Core Opacity=90", "--set", "Origin=64,45"}, 0, 0,
                    dir_ + "/ref_%02d.png");
    for (const std::vector<std::string>& order :
         {std::vector<std::string>{"preset=" + preset, "core-opacity=90", "origin-y=0.25"},
          std::vector<std::string>{"core-opacity=90", "origin-y=0.25", "preset=" + preset}}) {
        RunResult r = Launch(1, order);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ExpectSameFrames(dir_, "gst", 0);
    }
}

// Refusals say what was wrong; a refused value keeps the one before, a
// refused preset stops the pipeline before a frame is made.
TEST_F(GstElement, RefusalsSayWhyAndChangeNothing) {
    RunResult r = Launch(1, {"preset=" + dir_ + "/none.json"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_THAT(r.err, HasSubstr("preset refused"));
    EXPECT_THAT(r.err, HasSubstr("none.json"));
    EXPECT_FALSE(std::ifstream(dir_ + "/gst_00.png").good()) << "no frame made";

    const std::string bad = dir_ + "/bad.json";
    std::ofstream(bad) << R"({"Core Opacity": 400})";
    r = Launch(1, {"preset=" + bad});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_THAT(r.err, HasSubstr("Core Opacity"));

    // Without the effect the element says where it looked, and how to point it elsewhere.
    EnvList elsewhere = GstEnv(dir_);
    elsewhere.push_back({"SKYFORK_PLUGIN", dir_ + "/missing/libskyfork.so"});
    r = RunProgram({"gst-launch-1.0", "-q", "videotestsrc", "num-buffers=1", "!", "videoconvert", "!",
                    "skyfork", "!", "fakesink"},
                   elsewhere);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_THAT(r.err, HasSubstr("Cannot load the Skyfork effect"));
    EXPECT_THAT(r.err, HasSubstr("missing/libskyfork.so"));
    EXPECT_THAT(r.err, HasSubstr("set SKYFORK_PLUGIN"));

    r = Launch(1, {"lightning-type=lightning"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_THAT(r.err, HasSubstr("lightning-type"));

    // Beyond a frame's room off the frame: GObject refuses it against the
    // range, which says so.
    r = Launch(1, {"origin-x=2.5", "origin-y=0.2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("out of range for property 'origin-x'"));
    RenderReference(plate_, {"--set", "Origin=45%,20%"}, 0, 0, dir_ + "/ref_%02d.png");
    ExpectSameFrames(dir_, "gst", 0);
}

// Footage from a sequence of frames: each frame is its own layer, and the
// crawl follows the frames' times.
TEST_F(GstElement, FootageFramesCrawlByTheirRunningTime) {
    RunResult made = RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                 "testsrc2=size=320x180:rate=25,format=rgba", "-frames:v", "5",
                                 "-start_number", "0", dir_ + "/f_%03d.png"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    RunResult r = RunGst(dir_, {"gst-launch-1.0",
                                "-q",
                                "multifilesrc",
                                "location=" + dir_ + "/f_%03d.png",
                                "caps=image/png,framerate=25/1",
                                "!",
                                "pngdec",
                                "!",
                                "videoconvert",
                                "!",
                                "video/x-raw,format=RGBA",
                                "!",
                                "skyfork",
                                "crawl=6",
                                "lightning-type=strike",
                                "!",
                                "pngenc",
                                "!",
                                "multifilesink",
                                "location=" + dir_ + "/gst_%02d.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    RunResult ref = RunProgram({SKYFORK_CLI_PATH, "render", "--quiet", "-y", "--input", dir_ + "/f_%03d.png",
                                "--fps", "25", "--crawl", "6", "--set", "Lightning Type=Strike", "--set",
                                "Composite on Original=on", "--out", dir_ + "/ref_%02d.png"});
    ASSERT_EQ(ref.exitCode, 0) << ref.err;
    ExpectSameFrames(dir_, "gst", 4);
}

// GStreamer loads the plug-in by its one entry point; nothing else of the
// host library inside is there for other plug-ins to bind to.
TEST_F(GstElement, ExportsOnlyGStreamersEntryPoint) {
    if (!OnPath("nm")) GTEST_SKIP() << "nm is missing: apt-get install binutils";
    std::string symbols;
    RunResult r = RunGst(
        dir_, {"nm", "-D", "--defined-only", std::string(SKYFORK_GST_DIR) + "/libgstskyfork.so"}, &symbols);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> names;
    std::istringstream lines(symbols);
    for (std::string address, type, name; lines >> address >> type >> name;)
        names.push_back(type + " " + name);
    EXPECT_THAT(names, ::testing::ElementsAre("T gst_plugin_skyfork_get_desc"));
}

}  // namespace
}  // namespace skyfork::test
