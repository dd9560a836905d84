// Core and glow discs: the worked examples, clipping at every edge, empty and
// padded or bottom-up images, and equality with the literal whole-image form.
#include "stamp/stamps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "kernel_reference.h"

namespace skyfork {
namespace {

using reference::TestImage;

// The first member is alpha, and at 0 it shows that a stamp takes its alpha from the peak and the
// falloff, not from the colour: the discs below still reach alpha 210 and 255. The three channels
// differ, so a swapped pair would show.
constexpr HxPixel kColor{0, 255, 128, 64};

using StampFn = void (*)(const RasterView&, float, float, float, float, HxPixel);
using ReferenceFn = void (*)(const RasterView&, float, float, float, float, HxPixel);
// Pairs a stamp with its literal whole-image form. Both take the same arguments, so a test can run
// one on each of two equal images and compare the bytes. The name serves only the failure
// messages.
struct Shape {
    const char* name;
    StampFn stamp;
    ReferenceFn literal;
};
// Index 0 is the core and 1 the glow; RandomStampsMatchTheWholeImageForm picks by trial % 2, so a
// third shape would need that modulus changed too.
const Shape kShapes[] = {{"core", StampCore, reference::Core}, {"glow", StampGlow, reference::Glow}};

// Counts pixels whose alpha is not zero, which equals the stamped pixels only if the image began
// transparent. A pixel blended with alpha 0, as on the rim, does not count.
int CountTouched(TestImage& image) {
    int touched = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            touched += image.At(x, y).alpha != 0;
    return touched;
}

TEST(StampCoreTest, WorkedExample) {
    TestImage image(20, 20);
    StampCore(image.View(), 10.0f, 10.0f, 2.0f, 210.0f, kColor);
    struct Row {
        int x, y, alpha;
    };
    // The alphas fit 210 * (1 - d2 / 4), cut to a whole number, where d2 is the squared distance
    // to the centre and 4 the squared radius: d2 = 1 gives 157.5, so 157, and d2 = 2 gives 105. At
    // d2 = 4 nothing is left.
    constexpr Row rows[] = {{10, 10, 210}, {11, 10, 157}, {9, 10, 157}, {10, 11, 157}, {11, 11, 105},
                            {9, 9, 105},   {12, 10, 0},   {10, 8, 0},   {12, 12, 0}};
    for (const Row& row : rows) {
        EXPECT_EQ(image.At(row.x, row.y).alpha, row.alpha) << "(" << row.x << ", " << row.y << ")";
    }
    // On a transparent ground the stamp keeps its own colour.
    EXPECT_EQ(image.At(11, 10).red, 255);
    EXPECT_EQ(image.At(11, 10).green, 128);
    EXPECT_EQ(image.At(11, 10).blue, 64);
    EXPECT_EQ(CountTouched(image), 9);  // d2 in {0, 1, 2}; d2 = 4 is the rim
}

TEST(StampCoreTest, ThinCoreIsOnePixelAndFainter) {
    TestImage image(8, 8);
    StampCore(image.View(), 3.0f, 4.0f, 0.5f, 200.0f, kColor);
    // Below radius 1 the core's peak shrinks with the radius: 200 * 0.5 = 100 at the centre. The
    // glow differs here, keeping its full peak.
    EXPECT_EQ(image.At(3, 4).alpha, 100);
    EXPECT_EQ(CountTouched(image), 1);
}

TEST(StampCoreTest, NegativeOrNotANumberRadiusDrawsNothing) {
    // A radius just under zero must draw nothing, not a very faint dot, and NaN fails every
    // ordered comparison, so a check written as r < 0 alone would let it through.
    for (const float r : {-0.001f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
        TestImage image(8, 8);
        StampCore(image.View(), 4.0f, 4.0f, r, 200.0f, kColor);
        EXPECT_EQ(CountTouched(image), 0) << "r " << r;
    }
}

TEST(StampGlowTest, WorkedExample) {
    TestImage image(20, 20);
    StampGlow(image.View(), 10.0f, 10.0f, 4.0f, 255.0f, kColor);
    struct Row {
        int x, y, d2, alpha;
    };
    // The alphas fit 255 * (1 - t) / (1 + 4t) with t = d2 / 16, cut to a whole number: d2 = 4
    // gives t = 0.25 and 255 * 0.75 / 2 = 95.6, so 95. The rim at d2 = 16 gives 0.
    constexpr Row rows[] = {{10, 10, 0, 255}, {11, 10, 1, 191}, {12, 10, 4, 95},
                            {13, 10, 9, 34},  {14, 10, 16, 0},  {10, 14, 16, 0}};
    for (const Row& row : rows) {
        EXPECT_EQ(image.At(row.x, row.y).alpha, row.alpha) << "d2 " << row.d2;
    }
    // d2 = 15 is no sum of two rational squares; a centre sqrt(15) away comes
    // within rounding of it.
    TestImage near(20, 20);
    StampGlow(near.View(), 10.0f - std::sqrt(15.0f), 10.0f, 4.0f, 255.0f, kColor);
    // With t = 15 / 16 the same falloff gives about 3.36, far enough from 3 and 4 that the
    // rounding of the square root cannot change the result.
    EXPECT_EQ(near.At(10, 10).alpha, 3);
}

TEST(StampGlowTest, RadiusBelowOneBecomesOne) {
    for (const float r : {-3.0f, 0.0f, 0.5f, 1.0f}) {
        TestImage image(8, 8);
        StampGlow(image.View(), 4.0f, 4.0f, r, 77.0f, kColor);
        EXPECT_EQ(image.At(4, 4).alpha, 77) << "r " << r;  // the peak is not scaled
        // At radius 1 the four nearest neighbours have d2 = 1 and lie exactly on the rim, so only
        // the centre pixel is lit.
        EXPECT_EQ(CountTouched(image), 1) << "r " << r;
    }
}

TEST(StampTest, AddsLightOnOpaqueGround) {
    TestImage image(20, 20);
    image.Fill(HxPixel{255, 10, 20, 30});
    StampCore(image.View(), 10.0f, 10.0f, 2.0f, 210.0f, kColor);
    const HxPixel centre = image.At(10, 10);
    EXPECT_EQ(centre.alpha, 255);
    EXPECT_EQ(centre.red, 10 + 210);
    // The colour is scaled by the stamp's alpha in whole-number division and then added: 128 * 210
    // / 255 is 105, so green becomes 125. The ground is not dimmed, as it would be in an ordinary
    // source-over blend.
    EXPECT_EQ(centre.green, 20 + 128 * 210 / 255);
    EXPECT_EQ(centre.blue, 30 + 64 * 210 / 255);
    // A second stamp pushes the channels towards 255 and clamps there.
    StampCore(image.View(), 10.0f, 10.0f, 2.0f, 210.0f, kColor);
    // Red stands at 220 after the first stamp, so another 210 would make 430 and wrap around in a
    // byte without the clamp.
    EXPECT_EQ(image.At(10, 10).red, 255);
}

TEST(StampTest, ClippingAtEveryEdgeMatchesTheWholeImageForm) {
    struct Row {
        const char* name;
        float x, y, r;
    };
    const Row rows[] = {
        {"left of the left edge", -1.5f, 4.0f, 3.0f},
        {"on the left edge", 0.0f, 4.0f, 2.5f},
        {"right edge", 12.7f, 4.2f, 3.0f},
        {"top edge", 5.0f, -2.2f, 3.5f},
        {"bottom edge", 5.5f, 9.4f, 3.0f},
        {"top left corner", -1.0f, -1.0f, 4.0f},
        {"bottom right corner", 12.0f, 9.0f, 4.0f},
        {"larger than the image", 6.0f, 4.0f, 40.0f},
        {"inside", 6.3f, 4.6f, 2.2f},
    };
    for (const Shape& shape : kShapes) {
        for (const Row& row : rows) {
            TestImage fast(12, 9, 0, false, 0x40);
            TestImage literal(12, 9, 0, false, 0x40);
            shape.stamp(fast.View(), row.x, row.y, row.r, 230.0f, kColor);
            shape.literal(literal.View(), row.x, row.y, row.r, 230.0f, kColor);
            EXPECT_EQ(fast.bytes, literal.bytes) << shape.name << ": " << row.name;
            // Guards the comparison above: two images that were both left untouched would also be
            // equal, so each row must really change some pixel.
            EXPECT_NE(fast.bytes, TestImage(12, 9, 0, false, 0x40).bytes) << shape.name << ": " << row.name;
        }
    }
}

TEST(StampTest, DiscWhollyOffTheImageChangesNothing) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        float x, y, r, p;
    };
    // The rim row has column 0 at d2 = 9, equal to the squared radius, and the rim is not drawn. A
    // radius of 2e19 is finite, but its square, 4e38, exceeds the largest float. The last two
    // peaks have no value in a 32-bit integer, so they must be rejected before any conversion.
    const Row rows[] = {
        {"left", -10.0f, 4.0f, 3.0f, 200.0f},
        {"right", 20.0f, 4.0f, 3.0f, 200.0f},
        {"above", 5.0f, -8.0f, 3.0f, 200.0f},
        {"below", 5.0f, 15.0f, 3.0f, 200.0f},
        {"far corner", 1e20f, 1e20f, 3.0f, 200.0f},
        {"far negative", -1e20f, -3e38f, 3.0f, 200.0f},
        {"touching the rim only", -3.0f, 4.0f, 3.0f, 200.0f},
        {"infinite centre", inf, 4.0f, 3.0f, 200.0f},
        {"centre not a number", nan, 4.0f, 3.0f, 200.0f},
        {"infinite radius", 5.0f, 4.0f, inf, 200.0f},
        {"radius squared overflows", 5.0f, 4.0f, 2e19f, 200.0f},
        {"peak not a number", 5.0f, 4.0f, 3.0f, nan},
        {"peak beyond 32 bits", 5.0f, 4.0f, 3.0f, 1e30f},
    };
    for (const Shape& shape : kShapes) {
        for (const Row& row : rows) {
            TestImage image(12, 9, 0, false, 0x40);
            const std::vector<uint8_t> before = image.bytes;
            shape.stamp(image.View(), row.x, row.y, row.r, row.p, kColor);
            EXPECT_EQ(image.bytes, before) << shape.name << ": " << row.name;
        }
    }
}

TEST(StampTest, EmptyImageIsNotTouched) {
    struct Row {
        int32_t width, height;
    };
    constexpr Row rows[] = {{0, 0}, {0, 5}, {5, 0}, {-3, 4}};
    for (const Shape& shape : kShapes) {
        for (const Row& row : rows) {
            std::vector<uint8_t> canary(256, 0x5A);
            // The view begins 64 bytes, one stride, into the buffer, so a stray write one row
            // before the pixels or up to three rows from their start lands in the canary and
            // shows.
            const RasterView view{row.width, row.height, 64, canary.data() + 64};
            shape.stamp(view, 0.0f, 0.0f, 5.0f, 255.0f, kColor);
            shape.stamp(view, 2.0f, 2.0f, 1.5f, 255.0f, kColor);
            EXPECT_EQ(canary, std::vector<uint8_t>(256, 0x5A))
                << shape.name << " " << row.width << "x" << row.height;
        }
        const RasterView nothing{4, 4, 16, nullptr};
        shape.stamp(nothing, 2.0f, 2.0f, 3.0f, 255.0f, kColor);  // must not crash
    }
}

TEST(StampTest, PaddedAndBottomUpRows) {
    for (const Shape& shape : kShapes) {
        for (const bool bottomUp : {false, true}) {
            TestImage fast(10, 7, 12, bottomUp, 0x33);
            TestImage literal(10, 7, 12, bottomUp, 0x33);
            // In the top row this disc spans about -1.5 to 10.5, past both ends of columns 0 to 9,
            // and it still reaches the last row, where d2 is 30.5 against 36. Clipping is thus
            // needed on both sides, right next to the padding.
            shape.stamp(fast.View(), 4.5f, 0.5f, 6.0f, 180.0f, kColor);
            shape.literal(literal.View(), 4.5f, 0.5f, 6.0f, 180.0f, kColor);
            EXPECT_EQ(fast.bytes, literal.bytes) << shape.name << (bottomUp ? " bottom-up" : " top-down");
            // Padding bytes after every row stay as they were.
            for (int y = 0; y < 7; ++y) {
                // Ten pixels take 40 bytes and the padding 12, which makes the stride 52. The loop
                // walks rows in storage order, so it holds for bottom-up images too.
                for (int b = 40; b < 52; ++b) {
                    ASSERT_EQ(fast.bytes[static_cast<size_t>(y) * 52 + b], 0x33)
                        << shape.name << " row " << y;
                }
            }
        }
    }
}

TEST(StampTest, RandomStampsMatchTheWholeImageForm) {
    std::mt19937 random(20240611u);
    std::uniform_real_distribution<float> position(-25.0f, 60.0f);
    std::uniform_real_distribution<float> radius(-2.0f, 35.0f);
    std::uniform_real_distribution<float> peak(0.0f, 255.0f);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int trial = 0; trial < 400; ++trial) {
        const int32_t width = 1 + trial % 37;
        // 7 and 29 share no factor, so the heights run through 1 to 29 in a different rhythm from
        // the widths.
        const int32_t height = 1 + (trial * 7) % 29;
        TestImage fast(width, height, (trial % 3) * 4, trial % 2 == 1);
        for (uint8_t& b : fast.bytes)
            b = static_cast<uint8_t>(byte(random));
        // Copied after the random fill, so both images start from the same ground, padding
        // included.
        TestImage literal = fast;
        const HxPixel color{static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random)),
                            static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random))};
        const Shape& shape = kShapes[trial % 2];
        for (int s = 0; s < 5; ++s) {
            // Separate declarators are evaluated left to right, which fixes the order of the
            // draws; as arguments of one call their order would be unspecified, and the two images
            // need the same values. Radii below zero are included: the core then draws nothing and
            // the glow uses 1.
            const float x = position(random), y = position(random), r = radius(random), p = peak(random);
            shape.stamp(fast.View(), x, y, r, p, color);
            shape.literal(literal.View(), x, y, r, p, color);
        }
        // The five stamps pile up on the same pair of images, so later ones blend over earlier
        // results, and a single wrong byte is likely to last until this check.
        ASSERT_EQ(fast.bytes, literal.bytes) << shape.name << " trial " << trial;
    }
}

}  // namespace
}  // namespace skyfork
