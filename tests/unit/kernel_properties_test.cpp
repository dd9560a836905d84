// Properties over many random inputs: the blend stays on the 0..255 scale with
// its union alpha between the larger input alpha and 255, and every noise value
// stays within the bound its construction gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "base/bolt_settings.h"
#include "kernel_reference.h"
#include "noise/noise_field.h"
#include "noise/turbulence.h"
#include "stamp/blend.h"

namespace skyfork {
namespace {

// Feeds random input to the pixel blend, the stamp alphas and the noise functions, and checks each
// result against a bound worked out from its formula. The blend is also compared with the literal
// form in the reference namespace. The noise tests build on each other: a bound on the seeded
// cells gives one for the samplers, which gives one for the fractal sum and then for the
// displacement. Each generator has a fixed seed, so a failure repeats from run to run.
constexpr double kLargestCell = 1.1999267578125;  // 1.2 * the largest control value

TEST(BlendPropertyTest, StaysInRangeAndMatchesTheLiteralForm) {
    std::mt19937 random(7u);
    std::uniform_int_distribution<int> byte(0, 255);
    auto pixel = [&] {
        return HxPixel{static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random)),
                       static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random))};
    };
    for (int trial = 0; trial < 1000000; ++trial) {
        const HxPixel s = pixel();
        const HxPixel d = pixel();
        const int64_t a = reference::UnionAlpha(s.alpha, d.alpha);
        // A negative value marks a pair with a zero alpha, for which no union is formed. Otherwise
        // 128 and 128 give 256 - 16384 / 255 = 256 - 64 = 192, between 128 and 255.
        if (a >= 0) {
            ASSERT_GE(a, std::max(s.alpha, d.alpha));
            ASSERT_LE(a, 255);
        }
        const HxPixel got = BlendPixel(s, d);
        const HxPixel want = reference::Blend(s, d);
        ASSERT_EQ(got.alpha, want.alpha);
        ASSERT_EQ(got.red, want.red);
        ASSERT_EQ(got.green, want.green);
        ASSERT_EQ(got.blue, want.blue);
        // Also true where one alpha is zero: the blend then returns the other pixel, whose alpha
        // is the larger one.
        ASSERT_GE(got.alpha, std::max(s.alpha, d.alpha));
    }
}

TEST(StampAlphaPropertyTest, ShapesKeepAlphaWithinThePeak) {
    // For every peak the painter may pass (0..255) the shapes' alpha, before
    // its low 8 bits are taken, lies within 0..peak.
    std::mt19937 random(11u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int trial = 0; trial < 200000; ++trial) {
        const float r = 1.0f + unit(random) * 400.0f;
        const float p = unit(random) * 255.0f;
        const float radius2 = r * r;
        const float d2 = unit(random) * radius2;
        // Rounding can bring d2 up to radius2 itself, and the shapes are evaluated only strictly
        // inside the circle.
        if (!(d2 < radius2)) continue;
        const int32_t core = reference::CoreAlpha(d2, radius2, p / radius2);
        // The second argument is a quarter of radius2. At the centre the glow has the full peak,
        // at d2 = radius2 / 4 it has 1 - 1.25 / 2 = 0.375 of it, and at the edge it reaches 0.
        const int32_t glow =
            reference::GlowAlpha(d2, static_cast<float>(static_cast<double>(radius2) * 0.25), p);
        ASSERT_GE(core, 0);
        // Near the centre, radius2 * (p / radius2) can round up past p, so a peak just under 100
        // may give 100 although p truncates to 99. Hence the 1 of slack.
        ASSERT_LE(core, static_cast<int32_t>(p) + 1) << "r " << r << " p " << p << " d2 " << d2;
        ASSERT_LE(core, 255);
        ASSERT_GE(glow, 0);
        ASSERT_LE(glow, 255);
    }
}

TEST(NoisePropertyTest, FieldCellsStayWithinTheirBound) {
    std::mt19937 random(3u);
    std::uniform_int_distribution<uint32_t> word;
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    auto field = std::make_unique<NoiseField>();
    for (int trial = 0; trial < 200; ++trial) {
        // The first half uses base words with the low 16 bits clear, the second half arbitrary
        // ones; every fourth trial also takes an arbitrary step. The bound comes from the blend
        // weights, so it must hold for all of them.
        const uint32_t base = trial < 100 ? word(random) & 0xFFFF0000u : word(random);
        const uint32_t step = trial % 4 == 0 ? word(random) : 0x10000u;
        SeedNoiseField(*field, base, step, fraction(random));
        for (const double cell : field->cells) {
            ASSERT_GE(cell, -1.2);
            ASSERT_LE(cell, kLargestCell);
        }
    }
}

TEST(NoisePropertyTest, SamplersFractalSumAndDisplacementStayWithinTheirBounds) {
    std::mt19937 random(5u);
    std::uniform_real_distribution<double> coordinate(-200000.0, 200000.0);
    std::uniform_real_distribution<float> pathCoordinate(-5000.0f, 5000.0f);
    std::uniform_real_distribution<double> offset(-10000.0, 10000.0);
    std::uniform_int_distribution<int32_t> octaves(1, 10);
    std::uniform_int_distribution<uint32_t> word;
    constexpr int32_t types[] = {1, 2, 4};

    auto settings = std::make_unique<BoltSettings>();
    settings->noiseScale = 0.003f;
    for (int seeding = 0; seeding < 8; ++seeding) {
        // Seeded in place because FractalNoise and NoiseDisplacement read the field from the
        // settings; the samplers get the same cells through the reference below.
        SeedNoiseField(settings->noise, word(random) & 0xFFFF0000u, 0x10000u, (seeding % 4) * 0.25);
        const NoiseField& field = settings->noise;
        for (int trial = 0; trial < 5000; ++trial) {
            const double x = coordinate(random), y = coordinate(random);
            const double wx = WrapCoordinate(x), wy = WrapCoordinate(y);
            ASSERT_GE(wx, 0.0);
            // The upper end is included, so i can be 65536 and i + 1 can be 65537; LatticeValue
            // has to accept both.
            ASSERT_LE(wx, 65536.0);
            const int32_t i = static_cast<int32_t>(std::floor(wx)), j = static_cast<int32_t>(std::floor(wy));
            const double corners[] = {LatticeValue(field, i, j), LatticeValue(field, i + 1, j),
                                      LatticeValue(field, i, j + 1), LatticeValue(field, i + 1, j + 1)};
            const double low = *std::min_element(std::begin(corners), std::end(corners));
            const double high = *std::max_element(std::begin(corners), std::end(corners));
            const double linear = SampleLinear(field, x, y);
            const double semi = SampleSemiLinear(field, x, y);
            // A weighted mean of the four corners cannot leave their range except by rounding,
            // which the 1e-15 covers.
            ASSERT_GE(linear, low - 1e-15) << x << ", " << y;
            ASSERT_LE(linear, high + 1e-15) << x << ", " << y;
            ASSERT_GE(semi, low - 1e-15) << x << ", " << y;
            ASSERT_LE(semi, high + 1e-15) << x << ", " << y;
            const double spline = SampleSpline(field, x, y);
            // 1.728 is 1.2 cubed: the cell bound with one more factor of 1.2 for each axis. The
            // upper limit is strict because the largest cell stays below 1.2.
            ASSERT_GE(spline, -1.728);
            ASSERT_LT(spline, 1.728);

            settings->fractalType = types[trial % 3];
            settings->octaves = octaves(random);
            const double n = settings->octaves;
            // Closed form of 0.8 * (1 + 0.71 + 0.71^2 + ...) over n octaves. For n = 2 it is 0.8 *
            // 1.71 = 1.368, so the bound is about 1.642, or 2.364 with type 4.
            const double amplitudes = 0.8 * (1.0 - std::pow(0.71, n)) / 0.29;
            const double bound = amplitudes * (settings->fractalType == 4 ? 1.728 : 1.2);
            const Vec2f point{pathCoordinate(random), pathCoordinate(random)};
            const double fractal = FractalNoise(point, *settings);
            ASSERT_LE(std::fabs(fractal), bound) << "octaves " << settings->octaves;
            const Vec2f d = NoiseDisplacement(point, offset(random), *settings);
            // The displacement may reach twice the fractal bound; the 1e-6 allows for its float
            // components.
            ASSERT_LE(std::fabs(d.x), 2.0 * bound + 1e-6);
            ASSERT_LE(std::fabs(d.y), 2.0 * bound + 1e-6);
        }
    }
}

}  // namespace
}  // namespace skyfork
