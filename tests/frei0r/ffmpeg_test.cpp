// ffmpeg 5.1 hosting the adapter through its frei0r filter: a real client that
// nobody here wrote, which takes parameters by position and passes the
// clock in milliseconds.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "skyfork/standalone/png.h"
#include "skyfork/standalone/render_line.h"
#include "support/tools.h"

namespace skyfork::test {
namespace {

constexpr int kFrames = 24;
// RRGGBBAA: a translucent colour, so straight alpha and channel order show.
const std::string kColour = "0x20406080";
const std::string kSource = "color=c=" + kColour + ":s=1280x720:r=24:d=1,format=rgba";

class FfmpegHost : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef SKYFORK_FREI0R_SANITIZED
        GTEST_SKIP() << "a sanitized adapter cannot load into ffmpeg, which is not instrumented";
#endif
        if (!OnPath("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed (apt-get install ffmpeg)";
    }

    // Renders `frames` frames of source through the filter into dir/ff_%02d.png.
    RunResult Filter(const std::string& dir, const std::string& params, int frames, const EnvList& env = {},
                     const std::string& source = kSource) {
        return RunProgram(
            {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source,
             "-vf", "frei0r=skyfork:" + params, "-frames:v", std::to_string(frames), "-start_number", "0",
             "-pix_fmt", "rgba", dir + "/ff_%02d.png"},
            env);
    }

    std::string SolidInput(const std::string& dir) {
        std::string path = dir + "/in.png";
        WriteSolidPng(path, 1280, 720, 0x80, 0x20, 0x40, 0x60);
        return path;
    }
};

// ffmpeg's positional list: preset | crawl | Lightning Type | Origin |
// Contextual Control | Conductivity State | Core Radius | Core Opacity |
// Core Color | Glow Radius | Glow Opacity | Glow Color | Alpha Obstacle |
// Turbulence | Forking | Decay | Decay Main Core | Composite on Original
std::string LookParams(const std::string& crawl) {
    return "|" + crawl + "|Strike|0.25/0.1|0.75/0.9|" + Exact(100.0 / 32767.0) + "|" + Exact(3.0 / 40.0) +
           "|0.9|#FFE0A0|" + Exact(29.0 / 399.0) + "|0.6|#3050FF|" + Exact(120.0 / 200.0) + "|0.1|0.5|" +
           Exact(0.3 / 100.0) + "|n|y";
}
const std::vector<std::string> kLookSets = {
    "--set", "Lightning Type=Strike",
    "--set", "Origin=320,72",
    "--set", "Contextual Control=960,648",
    "--set", "Core Radius=3",
    "--set", "Core Opacity=90",
    "--set", "Core Color=#FFE0A0",
    "--set", "Glow Radius=30",
    "--set", "Glow Opacity=60",
    "--set", "Glow Color=#3050FF",
    "--set", "Alpha Obstacle=20",
    "--set", "Turbulence=1",
    "--set", "Forking=0.5",
    "--set", "Decay=0.3",
    "--set", "Composite on Original=on",
};

TEST_F(FfmpegHost, ClipOfALavfiColourEqualsSkyforkRenderFrameForFrame) {
    const std::string dir = CleanDir("ffmpeg-clip");
    RunResult r = Filter(dir, LookParams("24 ms"), kFrames);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // 24 states per second from 100: frame n is state 100 + n.
    std::vector<std::string> args = kLookSets;
    args.insert(args.end(), {"--key", "Conductivity State@0=100", "--key", "Conductivity State@23=123"});
    RenderReference(SolidInput(dir), args, 0, kFrames - 1, dir + "/ref_%02d.png");
    for (int n = 0; n < kFrames; ++n) {
        standalone::Image actual = standalone::ReadPng(FramePath(dir + "/ff_%02d.png", n));
        standalone::Image expected = standalone::ReadPng(FramePath(dir + "/ref_%02d.png", n));
        EXPECT_TRUE(SameImage(expected, actual, FramePath(dir + "/diff_%02d.png", n))) << "frame " << n;
    }
    standalone::Image first = standalone::ReadPng(dir + "/ff_00.png");
    EXPECT_GT(DifferingPixels(first, standalone::ReadPng(dir + "/ff_12.png")), 100u)
        << "the bolts did not crawl";
}

// Applied at its defaults the filter keeps the clip: outside the bolt every
// pixel is the clip's own, also once ffmpeg drops alpha for yuv420p (where
// a transparent layer would show as black with an opaque band of glow).
TEST_F(FfmpegHost, AClipAtTheDefaultsKeepsItsPictureOutsideTheBolt) {
    const std::string dir = CleanDir("ffmpeg-defaults");
    const std::string clip = "testsrc2=s=640x360:r=24:d=1,format=rgba";
    const auto encode = [&](const std::string& filter, const std::vector<std::string>& out) {
        std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel",   "error",     "-y", "-f",
                                         "lavfi",  "-i",       clip + filter, "-frames:v", "1"};
        argv.insert(argv.end(), out.begin(), out.end());
        RunResult r = RunProgram(argv);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
    };
    encode("", {"-pix_fmt", "rgba", dir + "/clip.png"});
    encode(",frei0r=skyfork", {"-pix_fmt", "rgba", dir + "/lit.png"});
    encode("", {"-pix_fmt", "yuv420p", "-f", "rawvideo", dir + "/clip.yuv"});
    encode(",frei0r=skyfork", {"-pix_fmt", "yuv420p", "-f", "rawvideo", dir + "/lit.yuv"});
    // The bolt alone, on a transparent layer: where it leaves alpha 0 the clip must show.
    RunResult bolt = RunProgram(
        {SKYFORK_CLI_PATH, "render", "--size", "640x360", "--quiet", "-y", "--out", dir + "/bolt.png"});
    ASSERT_EQ(bolt.exitCode, 0) << bolt.err;
    const standalone::Image mask = standalone::ReadPng(dir + "/bolt.png");
    const standalone::Image plate = standalone::ReadPng(dir + "/clip.png");
    const standalone::Image lit = standalone::ReadPng(dir + "/lit.png");
    const std::string plateLuma = ReadText(dir + "/clip.yuv").substr(0, 640 * 360);
    const std::string litLuma = ReadText(dir + "/lit.yuv").substr(0, 640 * 360);
    ASSERT_EQ(litLuma.size(), 640u * 360u);
    size_t outside = 0, changedOutside = 0, lumaChangedOutside = 0, changedInside = 0;
    for (int32_t y = 0; y < 360; ++y) {
        for (int32_t x = 0; x < 640; ++x) {
            const bool clipShows = mask.pixel(x, y)[0] == 0;
            const bool same = std::equal(plate.pixel(x, y), plate.pixel(x, y) + 4, lit.pixel(x, y));
            const size_t at = static_cast<size_t>(y) * 640 + static_cast<size_t>(x);
            if (clipShows) {
                ++outside;
                changedOutside += same ? 0 : 1;
                lumaChangedOutside += plateLuma[at] == litLuma[at] ? 0 : 1;
            } else {
                changedInside += same ? 0 : 1;
            }
        }
    }
    EXPECT_GT(outside, 640u * 360u / 2);
    EXPECT_EQ(changedOutside, 0u) << "pixels of the clip changed outside the bolt";
    EXPECT_EQ(lumaChangedOutside, 0u) << "yuv420p: the clip's luma changed outside the bolt";
    EXPECT_GT(changedInside, 1000u) << "no bolt painted";
    // And the frame is skyfork render's over the same clip.
    RenderReference(dir + "/clip.png", {}, 0, 0, dir + "/ref.png");
    EXPECT_TRUE(SameImage(standalone::ReadPng(dir + "/ref.png"), lit, dir + "/diff.png"));
}

TEST_F(FfmpegHost, VariedLayerEqualsSkyforkRender) {
    const std::string dir = CleanDir("ffmpeg-varied");
    // Colour ramps, and alpha varying except for an opaque band the obstacle steers around.
    const std::string source =
        kSource + ",geq=r='X*255/W':g='Y*255/H':b='128':a='if(between(Y,300,420),255,mod(X+Y,200))'";
    RunResult in = RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source,
                               "-frames:v", "1", "-pix_fmt", "rgba", dir + "/in.png"});
    ASSERT_EQ(in.exitCode, 0) << in.err;
    RunResult r = Filter(dir, LookParams(""), 1, {}, source);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> args = kLookSets;
    args.insert(args.end(), {"--set", "Conductivity State=100"});
    RenderReference(dir + "/in.png", args, 0, 0, dir + "/ref.png");
    EXPECT_TRUE(SameImage(standalone::ReadPng(dir + "/ref.png"), standalone::ReadPng(dir + "/ff_00.png"),
                          dir + "/diff.png"));
}

// ffmpeg pads a frame's rows to 64 bytes and frei0r has no row length, so a
// width not a multiple of 16 goes through padded to one and cropped back, as
// docs/frei0r.md shows; with points in pixels the frame is the renderer's.
TEST_F(FfmpegHost, AWidthPaddedToSixteenAndCroppedBackEqualsSkyforkRender) {
    const std::string dir = CleanDir("ffmpeg-padded");
    const std::string input = dir + "/in.png";
    WriteSolidPng(input, 1366, 96, 0x80, 0x20, 0x40, 0x60);
    const std::string preset = dir + "/look.json";
    std::ofstream(preset)
        << R"({"Lightning Type": "Strike", "Origin": [300, 4], "Contextual Control": [900, 90],
                                 "Glow Radius": 12, "Conductivity State": 7})";
    RunResult r = RunProgram({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", input,
                              "-vf", "format=rgba,pad=1376:ih,frei0r=skyfork:" + preset + ",crop=1366:ih:0:0",
                              "-pix_fmt", "rgba", dir + "/ff.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    RenderReference(input, {"--preset", preset}, 0, 0, dir + "/ref.png");
    EXPECT_TRUE(SameImage(standalone::ReadPng(dir + "/ref.png"), standalone::ReadPng(dir + "/ff.png"),
                          dir + "/diff.png"));
}

TEST_F(FfmpegHost, WrongValuesAreReportedAndTheRestStillApplies) {
    const std::string dir = CleanDir("ffmpeg-wrong");
    // crawl, Lightning Type and Conductivity State are refused and keep their defaults.
    RunResult r = Filter(dir, "|fast|Sideways|0.25/0.1|0.75/0.9|7", 2);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("bad value \"fast\" for \"crawl\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("bad value \"Sideways\" for \"Lightning Type\": use one of Direction, Strike"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("bad value 7 for \"Conductivity State\": use 0 to 1, which stands for 0 to 32767"),
              std::string::npos)
        << r.err;
    RenderReference(SolidInput(dir), {"--set", "Origin=320,72", "--set", "Contextual Control=960,648"}, 0, 0,
                    dir + "/ref.png");
    EXPECT_TRUE(SameImage(standalone::ReadPng(dir + "/ref.png"), standalone::ReadPng(dir + "/ff_01.png"),
                          dir + "/diff.png"));

    // ffmpeg hands every position over as text, which the adapter reads in
    // ffmpeg's own forms: one it cannot read is reported like any other.
    RunResult unparsable = Filter(dir, "||Strike|not-a-position", 1);
    ASSERT_EQ(unparsable.exitCode, 0) << unparsable.err;
    EXPECT_NE(
        unparsable.err.find("bad value \"not-a-position\" for \"Origin\": use x/y, fractions of the frame "
                            "width and height, or leave the position empty for the default"),
        std::string::npos)
        << unparsable.err;
}

// An empty position keeps the filter's value, whatever the parameter's type,
// and the positions take the forms ffmpeg writes colours in.
TEST_F(FfmpegHost, EmptyPositionsKeepTheDefaultsAndColoursTakeFfmpegsForms) {
    const std::string dir = CleanDir("ffmpeg-positions");
    const std::string input = SolidInput(dir);
    // preset|crawl|Lightning Type|Origin|Contextual Control|Conductivity State|Core Radius|
    // Core Opacity|Core Color|Glow Radius|Glow Opacity|Glow Color|...|Composite on Original (18)
    const struct {
        std::string params;
        std::vector<std::string> sets;
    } cases[] = {
        {"||||||||", {}},
        {"||Strike|||||||||0x3050FF80", {"--set", "Lightning Type=Strike", "--set", "Glow Color=#3050FF"}},
        {"||||||||DarkOrange|| |#3050ff@0.5", {"--set", "Core Color=#FF8C00", "--set", "Glow Color=#3050FF"}},
        {"|||| 0.75/0.5 |||||||1/0.5/0||||||n",
         {"--set", "Contextual Control=960,360", "--set", "Glow Color=#FF8000", "--set",
          "Composite on Original=off"}},
    };
    for (const auto& c : cases) {
        RunResult r = Filter(dir, c.params, 1);
        ASSERT_EQ(r.exitCode, 0) << c.params << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.params;
        RenderReference(input, c.sets, 0, 0, dir + "/ref.png");
        EXPECT_TRUE(SameImage(standalone::ReadPng(dir + "/ref.png"), standalone::ReadPng(dir + "/ff_00.png"),
                              dir + "/diff.png"))
            << c.params;
    }
}

// What `skyfork params --frei0r` prints last is the -vf argument for its
// values: pasted into a shell with ffmpeg, the frame is skyfork render's for
// the same values. A preset's path may hold every character ffmpeg's three
// readings of a filter graph give a meaning to.
TEST_F(FfmpegHost, TheParamsCommandsFilterArgumentEqualsSkyforkRender) {
    const std::string dir = CleanDir("ffmpeg-params-argument");
    const std::string clip = "testsrc2=s=640x360:r=24:d=1,format=rgba";
    RunResult plate = RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", clip,
                                  "-frames:v", "1", "-pix_fmt", "rgba", dir + "/clip.png"});
    ASSERT_EQ(plate.exitCode, 0) << plate.err;
    const std::string preset = dir + "/a,b:c|d'e=f[g];h i.json";
    std::ofstream(preset) << R"({"Lightning Type": "Two-Way Strike", "Origin": [100, 40], "Glow Radius": 12,
                                 "Glow Color": "#FF3050", "Conductivity State": 7})";
    const struct {
        std::vector<std::string> params;  // skyfork params --frei0r ...
        std::vector<std::string> render;  // skyfork render ...
    } cases[] = {
        {{"--set", "Lightning Type=Strike", "--set", "Glow Radius=30", "--set", "Origin=25%,10%", "--set",
          "Core Color=#FFE0A0", "--set", "Decay Main Core=on", "--set", "Fractal Type=Spline", "--set",
          "Conductivity State=123.4", "--set", "Composite on Original=off"},
         {"--set", "Lightning Type=Strike", "--set", "Glow Radius=30", "--set", "Origin=25%,10%", "--set",
          "Core Color=#FFE0A0", "--set", "Decay Main Core=on", "--set", "Fractal Type=Spline", "--set",
          "Conductivity State=123.4", "--set", "Composite on Original=off"}},
        {{"--set", "Contextual Control=600,300", "--set", "Min. Forkdistance=20", "--size", "640x360"},
         {"--set", "Contextual Control=600,300", "--set", "Min. Forkdistance=20"}},
        {{"--preset", preset, "--set", "Core Opacity=40", "--set", "Glow Radius=80"},
         {"--preset", preset, "--set", "Core Opacity=40", "--set", "Glow Radius=80"}},
    };
    for (const auto& c : cases) {
        std::string command = standalone::ShellQuote(SKYFORK_CLI_PATH) + " params --frei0r";
        for (const std::string& arg : c.params)
            command += " " + standalone::ShellQuote(arg);
        const std::string out = dir + "/params.txt";
        RunResult listed = RunProgram({"sh", "-c", command + " > " + standalone::ShellQuote(out)});
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        const std::string text = ReadText(out);
        const size_t last = text.rfind("\n-vf ");
        ASSERT_NE(last, std::string::npos) << text;
        const std::string vf = text.substr(last + 1, text.size() - last - 2);  // "-vf '…'"
        RunResult r =
            RunProgram({"sh", "-c",
                        "ffmpeg -nostdin -loglevel error -y -i " + standalone::ShellQuote(dir + "/clip.png") +
                            " " + vf + " -pix_fmt rgba " + standalone::ShellQuote(dir + "/ff.png")});
        ASSERT_EQ(r.exitCode, 0) << vf << ": " << r.err;
        EXPECT_EQ(r.err, "") << vf;
        RenderReference(dir + "/clip.png", c.render, 0, 0, dir + "/ref.png");
        EXPECT_TRUE(SameImage(standalone::ReadPng(dir + "/ref.png"), standalone::ReadPng(dir + "/ff.png"),
                              dir + "/diff.png"))
            << vf;
    }
}

TEST_F(FfmpegHost, BadPresetOrMissingEffectPassesFramesThroughUnchanged) {
    const std::string dir = CleanDir("ffmpeg-pass-through");
    const std::string input = SolidInput(dir);
    const std::string broken = dir + "/broken.json";
    WriteSolidPng(broken, 1, 1, 0, 0, 0, 0);  // a PNG is no JSON
    struct Row {
        std::string params;
        EnvList env;
        const char* message;
    } rows[] = {
        {dir + "/missing.json|24 ms", {}, "preset refused: "},
        {broken + "|24 ms", {}, "not valid JSON"},
        {"|24 ms", {{"SKYFORK_PLUGIN", dir + "/nowhere/libskyfork.so"}}, "cannot load the effect library"},
        {"|24 ms", {{"SKYFORK_PLUGIN", AdapterPath()}}, "cannot load the effect library"},
        // An effect whose every render fails: the host sees the input frame.
        {"|24 ms|0.5",
         {{"SKYFORK_PLUGIN", SKYFORK_FAILING_EFFECT_PATH}},
         "the effect failed to render (code 4): not enough memory for the bolt queue"},
    };
    for (const Row& row : rows) {
        RunResult r = Filter(dir, row.params, 3, row.env);
        ASSERT_EQ(r.exitCode, 0) << row.params << ": " << r.err;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << row.params << ": " << r.err;
        EXPECT_NE(r.err.find("through unchanged"), std::string::npos) << r.err;
        for (int n = 0; n < 3; ++n) {
            EXPECT_TRUE(SameImage(standalone::ReadPng(input),
                                  standalone::ReadPng(FramePath(dir + "/ff_%02d.png", n)), dir + "/diff.png"))
                << row.params << ", frame " << n;
        }
    }
}

TEST_F(FfmpegHost, AdapterFindsTheEffectBesideItselfAndOneFolderUp) {
    namespace fs = std::filesystem;
    const std::string dir = CleanDir("ffmpeg-layouts");
    // As copied by hand into one folder, and as installed: lib/frei0r-1/skyfork.so, lib/libskyfork.so.
    const std::vector<std::pair<std::string, std::string>> layouts = {
        {dir + "/flat", dir + "/flat/libskyfork.so"},
        {dir + "/lib/frei0r-1", dir + "/lib/libskyfork.so"},
    };
    RenderReference(SolidInput(dir), {"--set", "Conductivity State=3"}, 0, 0, dir + "/ref.png");
    for (const auto& [pluginDir, effect] : layouts) {
        fs::create_directories(pluginDir);
        fs::copy_file(AdapterPath(), pluginDir + "/skyfork.so", fs::copy_options::overwrite_existing);
        fs::copy_file(SKYFORK_PLUGIN_PATH, effect, fs::copy_options::overwrite_existing);
        // 72 states per second: frame 1, 1/24 s in, is state 3.
        RunResult r = Filter(dir, "|72 ms", 2, {{"FREI0R_PATH", pluginDir}, {"SKYFORK_PLUGIN", ""}});
        ASSERT_EQ(r.exitCode, 0) << pluginDir << ": " << r.err;
        EXPECT_EQ(r.err, "") << pluginDir;
        EXPECT_TRUE(SameImage(standalone::ReadPng(dir + "/ref.png"), standalone::ReadPng(dir + "/ff_01.png"),
                              dir + "/diff.png"))
            << pluginDir;
    }
}

}  // namespace
}  // namespace skyfork::test
