// Reference frames: small renders through the plug-in's exports compared pixel
// for pixel with the PNGs in tests/golden. A mismatch writes NAME.actual.png
// and NAME.diff.png into the test output directory (SKYFORK_TEST_OUTPUT_DIR,
// from the environment or the build). SKYFORK_UPDATE_GOLDEN=1 rewrites the
// references from the current renders instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "skyfork/standalone/image.h"
#include "skyfork/standalone/param_values.h"
#include "support/param_indices.h"
#include "support/plugin_fixture.h"

namespace skyfork::test {
namespace {

namespace fs = std::filesystem;
using standalone::Image;
using standalone::UserValues;

constexpr int32_t kWidth = 192;
constexpr int32_t kHeight = 144;

struct GoldenCase {
    const char* name;
    int32_t width;  // full-resolution input layer
    int32_t height;
    int downsample;
    bool obstacleLayer;  // an opaque disc in the middle of the input layer
    std::function<void(UserValues&)> set;
};

// Defaults scaled to a small frame: a narrower glow so the bolt's shape shows.
void SmallFrame(UserValues& v) {
    v[ParamGlowRadius].number = 14;
    v[ParamCoreRadius].number = 1.5;
}

void Type(UserValues& v, int type) {
    SmallFrame(v);
    v[ParamLightningType].number = type;
}

Image DiscLayer(int32_t width, int32_t height) {
    Image layer = Image::Transparent(width, height);
    const double cx = width * 0.5, cy = height * 0.5, r = height * 0.22;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const double dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy <= r * r) {
                uint8_t* p = layer.pixel(x, y);
                p[0] = 255;
                p[1] = 90;
                p[2] = 60;
                p[3] = 40;
            }
        }
    }
    return layer;
}

const GoldenCase kCases[] = {
    {"direction", kWidth, kHeight, 1, false, [](UserValues& v) { Type(v, LightningDirection); }},
    {"strike", kWidth, kHeight, 1, false, [](UserValues& v) { Type(v, LightningStrike); }},
    {"breaking", kWidth, kHeight, 1, false,
     [](UserValues& v) {
         Type(v, LightningBreaking);
         v[ParamForking].number = 1;
         v[ParamMinForkDistance].number = 40;
     }},
    {"bouncey", kWidth, kHeight, 1, false,
     [](UserValues& v) {
         Type(v, LightningBouncey);
         v[ParamTurbulence].number = 1.25;
     }},
    {"separator", kWidth, kHeight, 1, false, [](UserValues& v) { Type(v, LightningSeparator); }},
    {"omni", kWidth, kHeight, 1, false,
     [](UserValues& v) {
         Type(v, LightningOmni);
         v[ParamOrigin].x = 96;
         v[ParamOrigin].y = 72;
         v[ParamControl].x = 96;
         v[ParamControl].y = 140;
     }},
    {"anywhere", kWidth, kHeight, 1, false,
     [](UserValues& v) {
         Type(v, LightningAnywhere);
         v[ParamOrigin].x = 96;
         v[ParamOrigin].y = 72;
         v[ParamControl].x = 96;
         v[ParamControl].y = 140;
     }},
    {"vertical", kWidth, kHeight, 1, false, [](UserValues& v) { Type(v, LightningVertical); }},
    {"two_way_strike", kWidth, kHeight, 1, false,
     [](UserValues& v) {
         Type(v, LightningTwoWayStrike);
         v[ParamGlowColor].color = HxPixel{255, 255, 120, 40};
     }},
    {"alpha_obstacle", kWidth, kHeight, 1, true,
     [](UserValues& v) {
         Type(v, LightningStrike);
         v[ParamAlphaObstacle].number = 10;
         v[ParamCompositeOnOriginal].number = 1;
     }},
    {"bouncey_obstacle", kWidth, kHeight, 1, true,
     [](UserValues& v) {
         Type(v, LightningBouncey);
         v[ParamAlphaObstacle].number = 10;
         v[ParamTurbulence].number = 0.5;
         v[ParamCompositeOnOriginal].number = 1;
     }},
    {"downsample_2", kWidth * 2, kHeight * 2, 2, false,
     [](UserValues& v) {
         Type(v, LightningStrike);
         v[ParamGlowRadius].number = 28;
         v[ParamCoreRadius].number = 3;
         v[ParamConductivityState].number = 2.5;
     }},
    {"forks_of_forks", kWidth, kHeight, 1, false,
     [](UserValues& v) {
         Type(v, LightningStrike);
         v[ParamForking].number = 0.9;
         v[ParamMinForkDistance].number = 20;
         v[ParamForkStrength].number = 90;
         v[ParamForkVariation].number = 10;
         v[ParamDecayMainCore].number = 1;
         v[ParamGlowRadius].number = 8;
     }},
};

fs::path OutputDir() {
    const char* env = std::getenv("SKYFORK_TEST_OUTPUT_DIR");
    return fs::path(env != nullptr && env[0] != '\0' ? env : SKYFORK_TEST_OUTPUT_DIR);
}

bool Updating() {
    const char* env = std::getenv("SKYFORK_UPDATE_GOLDEN");
    return env != nullptr && std::string(env) == "1";
}

// Red where any byte differs, grey where equal; alpha 255 everywhere.
Image DifferenceImage(const Image& expected, const Image& actual) {
    Image diff = Image::Transparent(actual.width, actual.height);
    for (int32_t y = 0; y < actual.height; ++y) {
        for (int32_t x = 0; x < actual.width; ++x) {
            bool same = x < expected.width && y < expected.height;
            for (int c = 0; same && c < 4; ++c)
                same = expected.pixel(x, y)[c] == actual.pixel(x, y)[c];
            uint8_t* d = diff.pixel(x, y);
            d[0] = 255;
            d[1] = same ? 40 : 255;
            d[2] = same ? 40 : 0;
            d[3] = same ? 40 : 0;
        }
    }
    return diff;
}

Image Render(const GoldenCase& c) {
    auto session = StartSession();
    const standalone::ParamValues templ = session->Defaults();
    UserValues values = standalone::DefaultUserValues(session->declarations(), c.width, c.height);
    c.set(values);
    const Image input =
        c.obstacleLayer ? DiscLayer(c.width, c.height) : Image::Transparent(c.width, c.height);
    Image output;
    const HxErr r =
        session->Render(standalone::ToHostValues(templ, values, c.downsample), input, c.downsample, output);
    EXPECT_EQ(r, 0) << c.name;
    return output;
}

class Golden : public testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, MatchesReferenceFrame) {
    const GoldenCase& c = GetParam();
    const Image actual = Render(c);
    ASSERT_EQ(actual.width, (c.width + c.downsample - 1) / c.downsample);
    ASSERT_EQ(actual.height, (c.height + c.downsample - 1) / c.downsample);

    const fs::path reference = fs::path(SKYFORK_TEST_DATA_DIR) / "golden" / (std::string(c.name) + ".png");
    if (Updating()) {
        standalone::WritePng(reference.string(), actual, 9);
        GTEST_SKIP() << "rewrote " << reference;
    }
    ASSERT_TRUE(fs::exists(reference)) << reference << " is missing; SKYFORK_UPDATE_GOLDEN=1 writes it";
    const Image expected = standalone::ReadPng(reference.string());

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
    for (const GoldenCase& c : kCases) {
        const Image frame = Render(c);
        size_t lit = 0;
        for (size_t i = 0; i < frame.argb.size(); i += 4)
            lit += frame.argb[i] > 64 ? 1 : 0;
        EXPECT_GT(lit, size_t(frame.width) * size_t(frame.height) / 50) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, Golden, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace skyfork::test
