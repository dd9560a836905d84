// Reference frames: the scenes of tests/golden/cases.json rendered through the
// plug-in's exports and compared pixel for pixel with the PNGs beside it. A mismatch writes NAME.actual.png
// and NAME.diff.png into the test output directory (SKYFORK_TEST_OUTPUT_DIR,
// from the environment or the build). SKYFORK_UPDATE_GOLDEN=1 rewrites the
// references from the current renders instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "skyfork/standalone/image.h"
#include "skyfork/standalone/param_values.h"
#include "skyfork/standalone/png.h"
#include "support/golden_cases.h"
#include "support/param_indices.h"
#include "support/plugin_fixture.h"

namespace skyfork::test {
namespace {

namespace fs = std::filesystem;
using standalone::Image;
using standalone::UserValues;

fs::path OutputDir() {
    // An empty variable counts as unset: an empty path would put the images in the working
    // directory instead of the build's output directory.
    const char* env = std::getenv("SKYFORK_TEST_OUTPUT_DIR");
    return fs::path(env != nullptr && env[0] != '\0' ? env : SKYFORK_TEST_OUTPUT_DIR);
}

bool Updating() {
    const char* env = std::getenv("SKYFORK_UPDATE_GOLDEN");
    // Just the exact text "1" switches to rewriting; "0", "true" or an empty value leave the test
    // comparing.
    return env != nullptr && std::string(env) == "1";
}

// Red where any byte differs, grey where equal; alpha 255 everywhere.
Image DifferenceImage(const Image& expected, const Image& actual) {
    // Takes the size of the actual frame, so any part of the reference that reaches beyond it is
    // not drawn.
    Image diff = Image::Transparent(actual.width, actual.height);
    for (int32_t y = 0; y < actual.height; ++y) {
        for (int32_t x = 0; x < actual.width; ++x) {
            // Coordinates outside the reference count as different. The loop below tests `same`
            // before it calls pixel(), so such coordinates are not looked up in the smaller image.
            bool same = x < expected.width && y < expected.height;
            for (int c = 0; same && c < 4; ++c)
                same = expected.pixel(x, y)[c] == actual.pixel(x, y)[c];
            uint8_t* d = diff.pixel(x, y);
            // Bytes run alpha, red, green, blue: an equal pixel becomes 255,40,40,40 and a
            // differing one 255,255,0,0.
            d[0] = 255;
            d[1] = same ? 40 : 255;
            d[2] = same ? 40 : 0;
            d[3] = same ? 40 : 0;
        }
    }
    return diff;
}

Image Render(const GoldenCase& c) {
    // A new session for each render keeps one case's state out of the next; the image is returned
    // by value and outlives it.
    auto session = StartSession();
    return RenderGoldenCase(*session, c);
}

class Golden : public testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, MatchesReferenceFrame) {
    const GoldenCase& c = GetParam();
    const Image actual = Render(c);
    // Rounds up: a width of 101 at downsample 2 must give (101 + 1) / 2 = 51. Being fatal, the
    // check also stops a frame of the wrong size from being written as a reference.
    ASSERT_EQ(actual.width, (c.width + c.downsample - 1) / c.downsample);
    ASSERT_EQ(actual.height, (c.height + c.downsample - 1) / c.downsample);

    const fs::path reference = fs::path(SKYFORK_TEST_DATA_DIR) / "golden" / (std::string(c.name) + ".png");
    // Comes before the existence check so that a new case can create its first reference.
    // GTEST_SKIP leaves the test here, and the run shows the case as skipped, not passed.
    if (Updating()) {
        standalone::WritePng(reference.string(), actual, 9);
        GTEST_SKIP() << "rewrote " << reference;
    }
    ASSERT_TRUE(fs::exists(reference)) << reference << " is missing; SKYFORK_UPDATE_GOLDEN=1 writes it";
    const Image expected = standalone::ReadPng(reference.string());

    // Counts pixels, not bytes: the break leaves after the first unequal byte of a pixel. With
    // unequal sizes the loop is skipped and the count stays 0, which is why `match` tests the
    // sizes again.
    size_t differing = 0;
    if (expected.width == actual.width && expected.height == actual.height) {
        for (size_t i = 0; i < actual.argb.size(); i += 4) {
            for (size_t k = 0; k < 4; ++k) {
                if (expected.argb[i + k] != actual.argb[i + k]) {
                    ++differing;
                    break;
                }
            }
        }
    }
    const bool match = expected.width == actual.width && expected.height == actual.height && differing == 0;
    if (!match) {
        const fs::path dir = OutputDir();
        // Creates missing parent directories too and accepts a directory that already exists.
        fs::create_directories(dir);
        standalone::WritePng((dir / (std::string(c.name) + ".actual.png")).string(), actual);
        standalone::WritePng((dir / (std::string(c.name) + ".diff.png")).string(),
                             DifferenceImage(expected, actual));
    }
    EXPECT_TRUE(match) << c.name << ": expected " << expected.width << "x" << expected.height << ", got "
                       << actual.width << "x" << actual.height << ", " << differing
                       << " pixels differ; actual and difference images in " << OutputDir();
}

TEST(Golden, ReferenceFramesShowLightning) {
    // A frame with (almost) nothing painted would make a golden that cannot
    // catch a generator that stopped drawing.
    for (const GoldenCase& c : GoldenCases()) {
        const Image frame = Render(c);
        size_t lit = 0;
        for (size_t i = 0; i < frame.argb.size(); i += 4)
            lit += frame.argb[i] > 64 ? 1 : 0;
        EXPECT_GT(lit, static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) / 50) << c.name;
    }
}

TEST(Golden, EveryReferenceFrameHasItsCase) {
    // A reference frame whose case was dropped from cases.json would no
    // longer be compared by any build.
    std::set<std::string> files, cases;
    for (const auto& entry : fs::directory_iterator(fs::path(SKYFORK_TEST_DATA_DIR) / "golden"))
        if (entry.path().extension() == ".png") files.insert(entry.path().stem().string());
    for (const GoldenCase& c : GoldenCases())
        EXPECT_TRUE(cases.insert(c.name).second) << c.name << " is in cases.json twice";
    EXPECT_EQ(files, cases) << "tests/golden's PNGs and the cases of tests/golden/cases.json";
}

INSTANTIATE_TEST_SUITE_P(Frames, Golden, testing::ValuesIn(GoldenCases()),
                         [](const testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

}  // namespace
}  // namespace skyfork::test
