// The pixel blend: worked examples, the early returns, and equality with the
// literal integer-division form.
#include "stamp/blend.h"

#include <gtest/gtest.h>

#include "kernel_reference.h"

namespace skyfork {
namespace {

bool Same(HxPixel a, HxPixel b) {
    return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// std::to_string takes the 8-bit channels as integers, so they print as numbers and not as
// characters.
std::string Text(HxPixel p) {
    return "(" + std::to_string(p.alpha) + ", " + std::to_string(p.red) + ", " + std::to_string(p.green) +
           ", " + std::to_string(p.blue) + ")";
}

TEST(BlendPixelTest, WorkedExamples) {
    struct Row {
        const char* name;
        HxPixel source;
        HxPixel destination;
        HxPixel expected;
    };
    // The third row traced: alpha is 100 + 100 - 100 x 100 / 255 = 200 - 39 = 161, and red is 200
    // x 100 / 161, cut down to 124. With both pixels transparent the ground's colour is kept, so a
    // transparent source has to be handled before a transparent ground.
    constexpr Row rows[] = {
        {"half red onto opaque black", {128, 255, 0, 0}, {255, 0, 0, 0}, {255, 128, 0, 0}},
        {"adding light clamps at 255", {255, 100, 0, 0}, {255, 200, 0, 0}, {255, 255, 0, 0}},
        {"two partly transparent pixels", {100, 200, 100, 0}, {100, 0, 100, 200}, {161, 124, 124, 124}},
        {"transparent ground keeps the source", {37, 1, 2, 3}, {0, 200, 100, 50}, {37, 1, 2, 3}},
        {"transparent source leaves the ground", {0, 255, 255, 255}, {90, 4, 5, 6}, {90, 4, 5, 6}},
        {"both transparent", {0, 9, 9, 9}, {0, 8, 8, 8}, {0, 8, 8, 8}},
        {"opaque source onto opaque white", {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}},
        {"faintest onto faintest", {1, 255, 0, 0}, {1, 0, 255, 0}, {2, 127, 127, 0}},
    };
    for (const Row& row : rows) {
        const HxPixel got = BlendPixel(row.source, row.destination);
        EXPECT_TRUE(Same(got, row.expected))
            << row.name << ": got " << Text(got) << ", want " << Text(row.expected);
    }
}

// On an opaque ground the ground colour keeps its full weight and the source is added as light,
// which is why the sum needs a clamp.
TEST(BlendPixelTest, OpaqueGroundAddsTheScaledSource) {
    for (int sa = 1; sa < 256; sa += 7) {
        for (int sc = 0; sc < 256; sc += 5) {
            for (int dc = 0; dc < 256; dc += 11) {
                const HxPixel got =
                    BlendPixel(HxPixel{static_cast<uint8_t>(sa), static_cast<uint8_t>(sc), 0, 0},
                               HxPixel{255, static_cast<uint8_t>(dc), 0, 0});
                // The scaled source is cut to a whole number before it is added: sc 100 at sa 8
                // gives 800 / 255 = 3, so dc 11 becomes 14. The sum is an int and can pass 255
                // before the clamp.
                const int expected = std::min(255, dc + sc * sa / 255);
                ASSERT_EQ(got.alpha, 255);
                ASSERT_EQ(got.red, expected) << "sa " << sa << " sc " << sc << " dc " << dc;
            }
        }
    }
}

// All 65536 alpha pairs run with 11 x 11 channel pairs, about 7.9 million blends. The channel
// values cover both ends and the neighbourhoods of 64 and 128.
TEST(BlendPixelTest, MatchesIntegerDivisionForEveryAlphaPair) {
    constexpr int channels[] = {0, 1, 2, 63, 64, 127, 128, 129, 200, 254, 255};
    for (int sa = 0; sa < 256; ++sa) {
        for (int da = 0; da < 256; ++da) {
            for (const int sc : channels) {
                for (const int dc : channels) {
                    // Red, green and blue are derived differently in the two pixels, so one blend
                    // tests three channel pairs and a mix-up of channels shows.
                    const HxPixel s{static_cast<uint8_t>(sa), static_cast<uint8_t>(sc),
                                    static_cast<uint8_t>(255 - sc), static_cast<uint8_t>(sc / 2)};
                    const HxPixel d{static_cast<uint8_t>(da), static_cast<uint8_t>(dc),
                                    static_cast<uint8_t>(dc / 3), static_cast<uint8_t>(255 - dc)};
                    const HxPixel got = BlendPixel(s, d);
                    const HxPixel want = reference::Blend(s, d);
                    // ASSERT leaves the test at the first mismatch; EXPECT could print millions of
                    // them.
                    ASSERT_TRUE(Same(got, want))
                        << Text(s) << " onto " << Text(d) << ": got " << Text(got) << ", want " << Text(want);
                }
            }
        }
    }
}

}  // namespace
}  // namespace skyfork
