// GStreamer 1.22's frei0r elements (gstreamer1.0-plugins-bad) hosting the
// adapter through gst-launch-1.0, against skyfork render. GStreamer sets
// every parameter when it makes the instance, which once hid the preset.
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "skyfork/standalone/png.h"
#include "support/desktop.h"

namespace skyfork::test {
namespace {

class GStreamerHost : public ::testing::Test {
protected:
    // A skip here returns from SetUp at once and GoogleTest then leaves the test body out, so no
    // test runs with dir_ and input_ still empty.
    void SetUp() override {
        if (!OnPath("gst-launch-1.0"))
            GTEST_SKIP()
                << "gst-launch-1.0 is missing: apt-get install gstreamer1.0-tools gstreamer1.0-plugins-bad";
        // Named after the running test, so frames, presets and plug-in registry of one test never
        // mix with another's.
        dir_ = CleanDir("gstreamer-" +
                        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        input_ = dir_ + "/sky.png";
        // The size matters to the tests: GStreamer takes positions as fractions and skyfork render
        // takes pixels, so 0.25 across is 160 and 0.1 down is 36.
        WriteSolidPng(input_, 640, 360, 0xFF, 0x20, 0x40, 0x60);
    }

    // frames of the still input at 25 frames per second through the filter
    // with the given properties, into dir/g_%02d.png.
    RunResult Launch(int frames, const std::vector<std::string>& properties) {
        std::vector<std::string> argv = {"gst-launch-1.0",
                                         "-q",
                                         "filesrc",
                                         "location=" + input_,
                                         "!",
                                         "pngdec",
                                         "!",
                                         "imagefreeze",
                                         "num-buffers=" + std::to_string(frames),
                                         "!",
                                         "video/x-raw,framerate=25/1",
                                         "!",
                                         "frei0r-filter-skyfork"};
        // gst-launch reads properties as belonging to the element named before them, so they have
        // to go in ahead of the next "!".
        argv.insert(argv.end(), properties.begin(), properties.end());
        argv.insert(argv.end(), {"!", "pngenc", "!", "multifilesink", "location=" + dir_ + "/g_%02d.png"});
        // A private registry: the element list must come from the built adapter.
        return RunProgram(argv, {{"FREI0R_PATH", Frei0rDir()}, {"GST_REGISTRY", dir_ + "/registry.bin"}});
    }

    void ExpectFramesEqual(int frames, const std::vector<std::string>& renderArgs) {
        // The last frame is inclusive: 4 frames are 0 to 3, the same numbers multifilesink gives
        // its files from 0 up.
        RenderReference(input_, renderArgs, 0, frames - 1, dir_ + "/ref_%02d.png");
        for (int n = 0; n < frames; ++n)
            EXPECT_TRUE(SameImage(standalone::ReadPng(FramePath(dir_ + "/ref_%02d.png", n)),
                                  standalone::ReadPng(FramePath(dir_ + "/g_%02d.png", n)),
                                  FramePath(dir_ + "/diff_%02d.png", n)))
                << "frame " << n;
    }

    // Whether Debian's python3 has GStreamer's bindings, for the
    // applications that drive a playing pipeline.
    static bool PythonBindings() {
        return RunProgram({"/usr/bin/python3", "-c",
                           "import gi; gi.require_version('Gst', '1.0'); from gi.repository import Gst"})
                   .exitCode == 0;
    }

    std::string dir_, input_;
};

// docs/frei0r.md's pipeline: properties under the names GStreamer forms from
// the frei0r ones, the clock in seconds.
TEST_F(GStreamerHost, PropertiesAndCrawlEqualSkyforkRender) {
    // Fractions against the units of the reference below: 0.188235 and 0.313725 of 255 are 48 and
    // 80, the 30 and 50 in #FF3050. The fork distance runs from 8 to 1024, a span of 1016, so
    // 24/1016 stands for 8 + 24 = 32.
    RunResult r = Launch(4, {"lightning-type=Strike", "origin-x=0.25", "origin-Y=0.1", "core-opacity=0.9",
                             "glow-color-r=1", "glow-color-g=0.188235", "glow-color-b=0.313725",
                             "min--forkdistance=" + Exact(24.0 / 1016.0), "crawl=24 s"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(LinesWith(r.err, "skyfork (frei0r)"), "");
    // The crawl adds 24 to the conductivity state per second. Frame 3 at 25 frames per second is
    // 0.12 s in, hence the key 24 * 0.12 = 2.88, with the frames between on a straight line.
    ExpectFramesEqual(4, {"--set", "Lightning Type=Strike", "--set", "Origin=160,36", "--set",
                          "Core Opacity=90", "--set", "Glow Color=#FF3050", "--set", "Min. Forkdistance=32",
                          "--key", "Conductivity State@0=0", "--key", "Conductivity State@3=2.88"});
}

// GStreamer gives every frei0r double the range 0 to 1, so the doubles that
// hold a slider's shown number or a point in percent, offered to MLT, are
// not offered to it; the fractions and scaled doubles are.
TEST_F(GStreamerHost, IsOfferedOnlyDoublesWithinZeroToOne) {
    const std::string listing = dir_ + "/inspect.txt";
    RunResult r = RunProgram({"sh", "-c", "gst-inspect-1.0 frei0r-filter-skyfork > \"$0\"", listing},
                             {{"FREI0R_PATH", Frei0rDir()}, {"GST_REGISTRY", dir_ + "/registry.bin"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string text = ReadText(listing);
    EXPECT_NE(text.find("glow-radius--1000"), std::string::npos) << text;
    for (const char* absent : {"glow-radius-value", "origin-x-%", "conductivity-state-value"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    EXPECT_EQ(LinesWith(r.err, "CRITICAL"), "");
}

TEST_F(GStreamerHost, PresetAppliesAndPropertiesSetOverIt) {
    const std::string preset = dir_ + "/look.json";
    std::ofstream(preset) << R"({"Lightning Type": "Two-Way Strike", "Origin": [100, 40], "Core Opacity": 90,
                                 "Glow Color": "#FF3050", "Composite on Original": true})";
    RunResult r = Launch(1, {"preset=" + preset});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectFramesEqual(1, {"--preset", preset});
    // The second run overwrites g_00.png, so the first comparison has to be finished by now. Only
    // one of the two control coordinates is given: the preset has none, so x stays at its default
    // of half the width, 320, while y becomes 180.
    r = Launch(1, {"preset=" + preset, "core-opacity=0.4", "contextual-control-y=0.5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectFramesEqual(
        1, {"--preset", preset, "--set", "Core Opacity=40", "--set", "Contextual Control=320,180"});
}

// An application that sets text properties while the pipeline plays gets
// them handed over as GStreamer does then (the char* itself): taken, and the
// frames after it change.
TEST_F(GStreamerHost, TextsSetWhilePlayingAreTaken) {
    if (!PythonBindings())
        GTEST_SKIP()
            << "GStreamer's Python bindings are missing: apt-get install python3-gi gir1.2-gstreamer-1.0";
    const std::string preset = dir_ + "/look.json";
    std::ofstream(preset) << R"({"Origin": [100, 40], "Core Opacity": 90, "Glow Color": "#FF3050"})";
    RunResult r = RunProgram(
        {"/usr/bin/python3", std::string(SKYFORK_TEST_DATA_DIR) + "/editors/data/set_while_playing.py",
         input_, dir_ + "/g_%02d.png", preset},
        {{"FREI0R_PATH", Frei0rDir()}, {"GST_REGISTRY", dir_ + "/registry.bin"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(LinesWith(r.err, "skyfork (frei0r)"), "");
    RenderReference(input_, {}, 0, 0, dir_ + "/before.png");
    RenderReference(input_, {"--preset", preset, "--set", "Lightning Type=Strike"}, 0, 0,
                    dir_ + "/after.png");
    const standalone::Image before = standalone::ReadPng(dir_ + "/before.png");
    const standalone::Image after = standalone::ReadPng(dir_ + "/after.png");
    for (int n : {0, 1})
        EXPECT_TRUE(
            SameImage(before, standalone::ReadPng(FramePath(dir_ + "/g_%02d.png", n)), dir_ + "/diff.png"))
            << "frame " << n;
    for (int n : {2, 5})
        EXPECT_TRUE(
            SameImage(after, standalone::ReadPng(FramePath(dir_ + "/g_%02d.png", n)), dir_ + "/diff.png"))
            << "frame " << n;
}

// The lightning type set by its item number, one character, on every frame
// while the pipeline plays (the text handed over as the char* itself, but
// for the first frame's, set before the filter has an instance): each frame
// has its own type, equal to skyfork render's.
TEST_F(GStreamerHost, OneCharacterTypesSetEveryFrameWhilePlayingAreEachTaken) {
    if (!PythonBindings())
        GTEST_SKIP()
            << "GStreamer's Python bindings are missing: apt-get install python3-gi gir1.2-gstreamer-1.0";
    // Every item number, each after every other (item 5 is the menu's separator).
    const std::vector<std::string> kItems = {"1", "2", "3", "4", "6", "7", "8", "9"};
    std::vector<std::string> types;
    for (const std::string& a : kItems)
        for (const std::string& b : kItems)
            if (a != b && types.size() < 96) types.insert(types.end(), {a, b});
    std::vector<std::string> argv = {
        "/usr/bin/python3", std::string(SKYFORK_TEST_DATA_DIR) + "/editors/data/types_every_frame.py", input_,
        dir_ + "/g_%02d.png"};
    argv.insert(argv.end(), types.begin(), types.end());
    RunResult r = RunProgram(argv, {{"FREI0R_PATH", Frei0rDir()}, {"GST_REGISTRY", dir_ + "/registry.bin"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(LinesWith(r.err, "skyfork (frei0r)"), "");
    std::map<std::string, standalone::Image> references;
    for (const std::string& item : kItems) {
        const std::string path = dir_ + "/type_" + item + ".png";
        RenderReference(input_, {"--set", "Lightning Type=" + item}, 0, 0, path);
        references[item] = standalone::ReadPng(path);
    }
    int wrong = 0;
    for (size_t n = 0; n < types.size(); ++n) {
        const bool same = SameImage(references[types[n]],
                                    standalone::ReadPng(FramePath(dir_ + "/g_%02d.png", static_cast<int>(n))),
                                    dir_ + "/diff.png");
        if (!same) ++wrong;
        EXPECT_TRUE(same) << "frame " << n << ", type " << types[n];
    }
    EXPECT_EQ(wrong, 0) << "of " << types.size() << " frames";
}

}  // namespace
}  // namespace skyfork::test
