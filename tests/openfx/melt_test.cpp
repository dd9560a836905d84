// MLT's OpenFX host (melt of an MLT with the openfx module) running the
// bundle: listed among the filters, values and keyframes by the plug-in's
// parameter names, every frame equal to skyfork render.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frei0r/support/tools.h"
#include "skyfork/standalone/image.h"

namespace skyfork::test {
namespace {

constexpr const char* kProfile = "atsc_720p_24";     // progressive 1280 x 720
constexpr const char* kColour = "color:0x20406080";  // MLT's RRGGBBAA
constexpr const char* kFilter = "openfx.org.skyfork.Skyfork";

std::string Melt() {
    const char* env = std::getenv("SKYFORK_OFX_MELT");
    return env != nullptr && *env != '\0' ? env : SKYFORK_OFX_MELT;
}

class MeltOfx : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef SKYFORK_OFX_SANITIZED
        GTEST_SKIP() << "a sanitized bundle cannot load into melt, which is not instrumented";
#endif
        struct stat st {};
        if (stat(Melt().c_str(), &st) != 0)
            GTEST_SKIP() << "no melt with MLT's openfx module at " << Melt()
                         << ": run scripts/test-openfx.sh, or set SKYFORK_OFX_MELT";
    }
    // lastFrame: the frame a render must write ("" for a query).
    RunResult Run(std::vector<std::string> argv, const std::string& lastFrame = "") {
        argv.insert(argv.begin(), Melt());
        const EnvList env = {
            {"OFX_PLUGIN_PATH", SKYFORK_OFX_BUNDLE_DIR}, {"MLT_REPOSITORY", ""}, {"MLT_DATA", ""}};
        return lastFrame.empty() ? RunProgram(argv, env) : RunMelt(argv, env, lastFrame);
    }
    // Frames 0..last of the colour clip through the filter into dir/m_%02d.png.
    RunResult Render(const std::string& dir, int last, const std::vector<std::string>& properties) {
        std::vector<std::string> argv = {"-silent",      "-profile", kProfile,
                                         kColour,        "in=0",     "out=" + std::to_string(last),
                                         "-attach-clip", kFilter};
        argv.insert(argv.end(), properties.begin(), properties.end());
        argv.insert(argv.end(), {"-consumer", "avformat:" + dir + "/m_%02d.png", "vcodec=png", "pix_fmt=rgba",
                                 "start_number=0", "real_time=0"});
        RunResult r = Run(argv, FramePath(dir + "/m_%02d.png", last));
        // On a loaded machine this melt now and then ends well without a
        // frame written (its consumer thread stops before the first frame): once more.
        struct stat st {};
        if (r.exitCode == 0 && stat(FramePath(dir + "/m_%02d.png", last).c_str(), &st) != 0) {
            RunResult again = Run(argv, FramePath(dir + "/m_%02d.png", last));
            again.err = "first run wrote no frame " + std::to_string(last) + ": " + r.err + again.err;
            return again;
        }
        return r;
    }
    // The colour clip as melt makes it, without the filter: the plate the
    // filter is applied to (MLT's colour producer rounds a translucent colour
    // its own way, 0x20406080 becoming 1e405d80).
    std::string Plate(const std::string& dir) {
        const std::string pattern = dir + "/plate_%02d.png";
        RunResult r =
            Run({"-silent", "-profile", kProfile, kColour, "in=0", "out=0", "-consumer",
                 "avformat:" + pattern, "vcodec=png", "pix_fmt=rgba", "start_number=0", "real_time=0"},
                FramePath(pattern, 0));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return FramePath(pattern, 0);
    }
};

TEST_F(MeltOfx, ListsThePlugInAmongTheFilters) {
    const std::string dir = CleanDir("ofx-melt-query");
    // melt prints its lists on standard output, which RunProgram drops.
    RunResult r = Run({"-query", "filters"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = RunProgram({"sh", "-c", "\"$0\" -query filters > \"$1\"", Melt(), dir + "/filters.txt"},
                   {{"OFX_PLUGIN_PATH", SKYFORK_OFX_BUNDLE_DIR}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::ifstream file(dir + "/filters.txt");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(std::string("- ") + kFilter + "\n"), std::string::npos) << text;
}

TEST_F(MeltOfx, ValuesAndKeyframesEqualSkyforkRender) {
    const std::string dir = CleanDir("ofx-melt-keys");
    // Points in canonical coordinates, y up from the bottom of the 720-line frame.
    RunResult r = Render(dir, 3,
                         {"conductivityState=0=3;3=12", "lightningType=Two-Way Strike", "origin=300 500",
                          "contextualControl=0=900 100;3=1020 220", "coreColor=#ff3050", "coreOpacity=90",
                          "decayMainCore=1", "complexity=8", "fractalType=Spline", "forking=0.5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    RenderReference(Plate(dir), {"--key", "Conductivity State@0=3",
                                 "--key", "Conductivity State@3=12",
                                 "--set", "Lightning Type=Two-Way Strike",
                                 "--set", "Origin=300,220",
                                 "--key", "Direction@0=900,620",
                                 "--key", "Direction@3=1020,500",
                                 "--set", "Core Color=#FF3050",
                                 "--set", "Core Opacity=90",
                                 "--set", "Decay Main Core=on",
                                 "--set", "Complexity=8",
                                 "--set", "Fractal Type=Spline",
                                 "--set", "Forking=0.5"},
                    0, 3, dir + "/ref_%02d.png");
    ExpectFramesEqual(dir, 3);
}

// MLT 7.40 hands the point defaults, declared normalised, to the plug-in
// unconverted; the plug-in recognises them, so the defaults still match.
TEST_F(MeltOfx, DefaultsEqualSkyforkRender) {
    const std::string dir = CleanDir("ofx-melt-defaults");
    RunResult r = Render(dir, 1, {"conductivityState=5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    RenderReference(Plate(dir), {"--set", "Conductivity State=5"}, 0, 1, dir + "/ref_%02d.png");
    ExpectFramesEqual(dir, 1);
}

// Values the effect cannot take, as a project may hold them (MLT reads a
// text where a number belongs as 0, and an unknown choice as the default):
// each is said through the host's messages and its default kept, and the
// frames are rendered, not left transparent.
TEST_F(MeltOfx, ValuesItCannotTakeAreSaidAndTheFramesStillRender) {
    const std::string dir = CleanDir("ofx-melt-refused");
    RunResult r = Render(dir, 1,
                         {"conductivityState=5", "coreOpacity=nan", "glowOpacity=inf", "glowRadius=1e308",
                          "turbulence=-1e308", "terminationThreshold=abc", "lightningType=Bogus 100%s"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* said :
         {"value nan for \"Core Opacity\" is out of range: use 0 to 100",
          "value inf for \"Glow Opacity\" is out of range", "value 1e+308 for \"Glow Radius\"",
          "value -1e+308 for \"Turbulence\"", "value 0 for \"Termination Threshold\"",
          "\"Lightning Type\" has no choice \"Bogus 100%s\": use one of Direction"})
        EXPECT_NE(r.err.find(said), std::string::npos) << said << " not in: " << r.err;
    RenderReference(Plate(dir), {"--set", "Conductivity State=5"}, 0, 1, dir + "/ref_%02d.png");
    ExpectFramesEqual(dir, 1);
}

}  // namespace
}  // namespace skyfork::test
