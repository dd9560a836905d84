// SampleLayerPixel's rule on a 2 x 2 layer. Expected bytes are worked out by
// hand from the rule: each is (sum of byte x weight + 2^31) >> 32 with 32-bit
// weights, so halves round up and pixels outside the layer count as zero.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "skyfork/standalone/services.h"

namespace skyfork::standalone {
namespace {

// A R G B of the four layer pixels.
constexpr uint8_t kA[4] = {255, 0, 100, 10};  // (0, 0)
constexpr uint8_t kB[4] = {0, 255, 50, 20};   // (1, 0)
constexpr uint8_t kC[4] = {255, 255, 0, 30};  // (0, 1)
constexpr uint8_t kD[4] = {0, 0, 200, 40};    // (1, 1)

// One sample position, in 16.16 fixed point layer pixels, and the bytes it must give in A R G B
// order.
struct SampleCase {
    const char* what;
    HxFixed x, y;
    uint8_t expected[4];
};

// Worked example, the centre: each weight is a quarter, so green is (100 + 50 + 0 + 200) / 4 =
// 87.5, which rounds to 88. A quarter in x gives alpha 255 x 0.75 = 191.25, so 191, and blue 10 x
// 0.75 + 20 x 0.25 = 12.5, so 13. The extreme words check that stepping to the neighbouring pixel
// does not wrap back into the layer.
const SampleCase kCases[] = {
    {"integer point (0,0)", 0, 0, {255, 0, 100, 10}},
    {"integer point (1,0)", 0x10000, 0, {0, 255, 50, 20}},
    {"integer point (0,1)", 0, 0x10000, {255, 255, 0, 30}},
    {"integer point (1,1)", 0x10000, 0x10000, {0, 0, 200, 40}},
    {"half in x, halves round up", 0x8000, 0, {128, 128, 75, 15}},
    {"half in y", 0, 0x8000, {255, 128, 50, 20}},
    {"centre of the four", 0x8000, 0x8000, {128, 128, 88, 25}},
    {"quarter in x", 0x4000, 0, {191, 64, 88, 13}},
    {"just short of the next pixel", 0xFFFF, 0, {0, 255, 50, 20}},
    {"half left of the layer: outside counts as zero", -0x8000, 0, {128, 0, 50, 5}},
    {"negative word floors: -1 is pixel -1 plus 0xFFFF", -1, -1, {255, 0, 100, 10}},
    {"half past the right edge of the last row", 0x18000, 0x10000, {0, 0, 100, 20}},
    {"half below the bottom edge", 0, 0x18000, {128, 128, 0, 15}},
    {"one column right of the layer", 0x20000, 0, {0, 0, 0, 0}},
    {"far left and above", -0x20000, -0x20000, {0, 0, 0, 0}},
    {"most negative word", INT32_MIN, INT32_MIN, {0, 0, 0, 0}},
    {"most positive word", INT32_MAX, INT32_MAX, {0, 0, 0, 0}},
};

std::vector<uint8_t> Layer() {
    std::vector<uint8_t> bytes;
    for (const uint8_t* p : {kA, kB, kC, kD})
        bytes.insert(bytes.end(), p, p + 4);
    return bytes;
}

TEST(SampleLayerPixel, FollowsTheFixedPointRule) {
    std::vector<uint8_t> bytes = Layer();
    // Tightly packed rows: 2 pixels x 4 bytes = 8 row bytes.
    const RasterView layer = {2, 2, 8, bytes.data()};
    for (const SampleCase& c : kCases) {
        const HxPixel p = SampleBilinear(layer, c.x, c.y);
        EXPECT_EQ(p.alpha, c.expected[0]) << c.what;
        EXPECT_EQ(p.red, c.expected[1]) << c.what;
        EXPECT_EQ(p.green, c.expected[2]) << c.what;
        EXPECT_EQ(p.blue, c.expected[3]) << c.what;
    }
}

TEST(SampleLayerPixel, HonoursRowBytesAndEmptyLayers) {
    // Same pixels with padding after each row, and rows stored bottom-up.
    std::vector<uint8_t> padded(2 * 12, 0xEE);
    std::memcpy(&padded[0], kA, 4);
    std::memcpy(&padded[4], kB, 4);
    std::memcpy(&padded[12], kC, 4);
    std::memcpy(&padded[16], kD, 4);
    // Each row is 8 pixel bytes and 4 of padding. Stepping by 8 instead of 12 would mix 0xEE bytes
    // into the centre sample.
    const RasterView down = {2, 2, 12, padded.data()};
    // The base points at the last stored row and the negative step walks back, so row 0 of this
    // view is C, D and its blue at the origin is 30, not 10.
    const RasterView up = {2, 2, -12, padded.data() + 12};
    const HxPixel centre = SampleBilinear(down, 0x8000, 0x8000);
    EXPECT_EQ(centre.green, 88);
    const HxPixel flipped = SampleBilinear(up, 0, 0);
    EXPECT_EQ(flipped.blue, kC[3]);
    // With no pixels each neighbour is outside, so the null base must not be read.
    const HxPixel none = SampleBilinear(RasterView{0, 0, 0, nullptr}, 0, 0);
    EXPECT_EQ(none.alpha, 0);
}

TEST(SampleLayerPixel, FullWeightNeverOverflowsAByte) {
    std::vector<uint8_t> white(4 * 4, 255);
    const RasterView layer = {2, 2, 8, white.data()};
    // The four weights always sum to 2^32, so white gives (255 x 2^32 + 2^31) >> 32 = 255. That
    // sum needs more than 32 bits, and weights that summed to more could carry past 255.
    for (HxFixed f : {0, 1, 0x7FFF, 0x8000, 0xFFFF}) {
        const HxPixel p = SampleBilinear(layer, f, f);
        EXPECT_EQ(p.alpha, 255) << f;
        EXPECT_EQ(p.blue, 255) << f;
    }
}

}  // namespace
}  // namespace skyfork::standalone
