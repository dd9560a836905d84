// MLT's melt hosting the adapter: parameters by name, keyframes interpolated
// by MLT, the clock in seconds, parameters set again for every frame.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "skyfork/standalone/png.h"
#include "support/tools.h"

namespace skyfork::test {
namespace {

// A progressive 1280 x 720 profile at 24 frames per second.
constexpr const char* kProfile = "atsc_720p_24";
// Red 0x20, green 0x40, blue 0x60, alpha 0x80. SolidInput writes the same four values, so the two
// must change together or the reference renders start from another picture.
constexpr const char* kColour = "color:0x20406080";  // MLT's RRGGBBAA

// Both sides of a comparison go into one directory: Melt leaves the adapter's frames there as
// m_NN.png, and SolidInput leaves the same plain picture as in.png for RenderReference, whose
// ref_NN.png frames ExpectFramesEqual then pairs with melt's.
class MeltHost : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef SKYFORK_FREI0R_SANITIZED
        GTEST_SKIP() << "a sanitized adapter cannot load into melt, which is not instrumented";
#endif
        // A skip in SetUp keeps the test body from running, so a machine without melt reports a
        // skip and not a failure.
        if (!OnPath("melt")) GTEST_SKIP() << "melt is not installed (apt-get install melt)";
    }

    // Frames 0..last of a colour clip through the filter into dir/m_%02d.png.
    RunResult Melt(const std::string& dir, int last, const std::vector<std::string>& properties) {
        // out is inclusive: last = 23 renders 24 frames, m_00.png to m_23.png.
        std::vector<std::string> argv = {"melt",
                                         "-silent",
                                         "-profile",
                                         kProfile,
                                         kColour,
                                         "in=0",
                                         "out=" + std::to_string(last),
                                         "-attach-clip",
                                         "frei0r.skyfork"};
        // melt gives a name=value argument to the service named before it, so the properties must
        // stand after the filter and before -consumer.
        argv.insert(argv.end(), properties.begin(), properties.end());
        // Not real time: a slow frame must not be dropped.
        argv.insert(argv.end(), {"-consumer", "avformat:" + dir + "/m_%02d.png", "vcodec=png", "pix_fmt=rgba",
                                 "start_number=0", "real_time=0"});
        // The empty value takes the variable out of melt's environment (see SpawnArgs), which
        // leaves the FREI0R_PATH that RunProgram adds to lead to the adapter. The last frame's
        // path lets RunMelt tell whether the frames were written.
        return RunMelt(argv, {{"MLT_FREI0R_PLUGIN_PATH", ""}}, FramePath(dir + "/m_%02d.png", last));
    }

    // The size is that of kProfile, and WriteSolidPng takes alpha first, unlike kColour.
    std::string SolidInput(const std::string& dir) {
        std::string path = dir + "/in.png";
        WriteSolidPng(path, 1280, 720, 0x80, 0x20, 0x40, 0x60);
        return path;
    }
};

// Only the adapter's own text lines; melt prints its own notices too.
bool Says(const std::string& err, const std::string& text) {
    // An empty text is found in any string, so Says(err, "") asks whether the adapter printed
    // anything at all.
    return err.find("skyfork (frei0r): ") != std::string::npos && err.find(text) != std::string::npos;
}

// The state rises by 23 over 23 frames, one per frame, so frame 12 stands at 52. Exact keeps the
// fractions from losing digits on their way through melt's command line.
TEST_F(MeltHost, KeyframedStateAnimatesAndEqualsSkyforkRender) {
    const std::string dir = CleanDir("melt-keyframes");
    // States 40 to 63 over frames 0 to 23, as fractions of the valid range 0 to 32767.
    RunResult r = Melt(dir, 23,
                       {"Conductivity State=0=" + Exact(40.0 / 32767.0) + ";23=" + Exact(63.0 / 32767.0),
                        "Lightning Type=Two-Way Strike", "Core Opacity=0.9", "Glow Color=#ff3050",
                        "Forking=0.6", "Complexity=" + Exact(7.0 / 9.0)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(Says(r.err, "")) << r.err;
    // The same look in the renderer's units: opacity 0.9 becomes 90 and complexity 7/9 becomes 8,
    // while forking is 0.6 on both sides.
    RenderReference(SolidInput(dir),
                    {"--key", "Conductivity State@0=40", "--key", "Conductivity State@23=63", "--set",
                     "Lightning Type=Two-Way Strike", "--set", "Core Opacity=90", "--set",
                     "Glow Color=#FF3050", "--set", "Forking=0.6", "--set", "Complexity=8"},
                    0, 23, dir + "/ref_%02d.png");
    ExpectFramesEqual(dir, 23);
    // Equal frames would also come out if neither side animated, so three later frames must each
    // differ from frame 0 as well.
    standalone::Image first = standalone::ReadPng(dir + "/m_00.png");
    for (int n : {1, 12, 23}) {
        EXPECT_GT(DifferingPixels(first, standalone::ReadPng(FramePath(dir + "/m_%02d.png", n))), 100u)
            << "frame " << n << " did not change as the state animated";
    }
}

TEST_F(MeltHost, CrawlCountsMeltsClockInSeconds) {
    const std::string dir = CleanDir("melt-crawl");
    // At 24 frames per second, 24 per second adds 1 per frame: the state starts at 5 and frame 3,
    // at 3/24 s, shows 8. Counted in frames instead of seconds, frame 3 would be at 5 + 24 * 3 =
    // 77.
    RunResult r = Melt(dir, 3, {"crawl=24 s", "Conductivity State=" + Exact(5.0 / 32767.0)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    RenderReference(SolidInput(dir), {"--key", "Conductivity State@0=5", "--key", "Conductivity State@3=8"},
                    0, 3, dir + "/ref_%02d.png");
    ExpectFramesEqual(dir, 3);
}

// A refused value must neither stop melt nor change the picture. That a message came once is shown
// by find and rfind meeting at the same position.
TEST_F(MeltHost, WrongValueIsReportedOnceAndTheClipStillRenders) {
    const std::string dir = CleanDir("melt-wrong");
    RunResult r = Melt(dir, 2, {"Core Opacity=75", "Fractal Type=Wobbly", "Origin=0.25/0.1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Says(r.err, "bad value 75 for \"Core Opacity\": use 0 to 1, which stands for 0 to 100"))
        << r.err;
    EXPECT_TRUE(Says(r.err, "bad value \"Wobbly\" for \"Fractal Type\"")) << r.err;
    // melt sets the property for every frame; the message comes once.
    EXPECT_EQ(r.err.find("\"Core Opacity\""), r.err.rfind("\"Core Opacity\"")) << r.err;
    // MLT 7 sets no frei0r position parameters: Origin keeps its default.
    RenderReference(SolidInput(dir), {}, 0, 2, dir + "/ref_%02d.png");
    // The reference was given no settings, so equal frames show that the two refused values left
    // their defaults in force.
    ExpectFramesEqual(dir, 2);
}

TEST_F(MeltHost, PresetSetsPointsAndABadOneLeavesTheClipUnchanged) {
    const std::string dir = CleanDir("melt-preset");
    const std::string input = SolidInput(dir);
    const std::string good = dir + "/look.json";
    {
        std::FILE* f = std::fopen(good.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("{\"Origin\": [320, 72], \"Lightning Type\": \"Strike\", \"Core Opacity\": 90}", f);
        // Closing writes out the buffered text, which must be on disk before melt and the
        // reference renderer read the file.
        std::fclose(f);
    }
    RunResult r = Melt(dir, 1, {"preset=" + good});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    RenderReference(input, {"--preset", good}, 0, 1, dir + "/ref_%02d.png");
    ExpectFramesEqual(dir, 1);

    // A valid crawl goes along with the missing preset: it must not bring the effect back.
    r = Melt(dir, 1, {"preset=" + dir + "/missing.json", "crawl=24 s"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Says(r.err, "preset refused: " + dir + "/missing.json: cannot read the preset file"))
        << r.err;
    // Here the frames are compared with the input itself, not with a render, since the clip has to
    // come through untouched.
    for (int n = 0; n <= 1; ++n) {
        EXPECT_TRUE(SameImage(standalone::ReadPng(input),
                              standalone::ReadPng(FramePath(dir + "/m_%02d.png", n)), dir + "/diff.png"))
            << "frame " << n;
    }
}

}  // namespace
}  // namespace skyfork::test
