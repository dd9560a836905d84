// The patch tracker on frames drawn here: a bright square over a fixed noise
// texture (the hard case: the texture matches itself everywhere it does not
// move), moving fast, hidden for a while, and moving by fractions of a pixel.
#include <cmath>
#include <cstdint>
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/patch_tracker.h"

namespace skyfork::standalone {
namespace {

using ::testing::HasSubstr;

constexpr int32_t kWidth = 200, kHeight = 150;

LumaFrame Noise(uint32_t seed) {
    LumaFrame frame{kWidth, kHeight, std::vector<uint8_t>(kWidth * kHeight)};
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(40, 200);
    for (uint8_t& p : frame.pixels)
        p = static_cast<uint8_t>(level(random));
    return frame;
}

// The texture with a square of side 12 whose centre is (cx, cy), its edge
// pixels covered in proportion (so that it can sit between pixels).
LumaFrame WithSquare(const LumaFrame& texture, double cx, double cy) {
    LumaFrame frame = texture;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const auto cover = [](double lo, double hi, int at) {
                return std::clamp(std::min(hi, at + 1.0) - std::max(lo, static_cast<double>(at)), 0.0, 1.0);
            };
            const double c = cover(cx - 6, cx + 6, x) * cover(cy - 6, cy + 6, y);
            uint8_t& p = frame.pixels[static_cast<size_t>(y) * kWidth + x];
            p = static_cast<uint8_t>(std::lround(p * (1 - c) + 255 * c));
        }
    return frame;
}

TEST(PatchTracker, FollowsAFastSquareOverStillTexture) {
    const LumaFrame texture = Noise(7);
    // 9 pixels a frame along x, accelerating down: beyond the patch's half
    // side every frame, so the search has to lead by the motion.
    PatchTracker tracker(WithSquare(texture, 30, 40), 30, 40, Size{21, 21});
    for (int n = 1; n < 16; ++n) {
        const double x = 30 + 9 * n, y = 40 + 0.3 * n * n;
        const TrackedPosition p = tracker.Follow(WithSquare(texture, x, y));
        EXPECT_FALSE(p.lost) << n;
        EXPECT_NEAR(p.x, x, 0.5) << n;
        EXPECT_NEAR(p.y, y, 0.5) << n;
        EXPECT_GT(p.confidence, 0.6) << n;
    }
}

TEST(PatchTracker, ALostSquareHoldsItsPlaceAndIsFoundAgain) {
    const LumaFrame texture = Noise(11);
    PatchTracker tracker(WithSquare(texture, 100, 75), 100, 75, Size{21, 21});
    EXPECT_NEAR(tracker.Follow(WithSquare(texture, 103, 75)).x, 103, 0.5);
    // Hidden for four frames (the texture alone, then other noise over all).
    for (const LumaFrame& hidden : {texture, Noise(12), Noise(13), Noise(14)}) {
        const TrackedPosition p = tracker.Follow(hidden);
        EXPECT_TRUE(p.lost);
        EXPECT_EQ(p.x, tracker.Follow(hidden).x) << "held";
        EXPECT_NEAR(p.x, 103, 0.5);
        EXPECT_LT(p.confidence, 0.5);
    }
    // Back, 20 pixels on: beyond where it was, found by the widened search.
    const TrackedPosition back = tracker.Follow(WithSquare(texture, 123, 80));
    EXPECT_FALSE(back.lost);
    EXPECT_NEAR(back.x, 123, 0.5);
    EXPECT_NEAR(back.y, 80, 0.5);
}

TEST(PatchTracker, FractionsOfAPixelAddNoDrift) {
    const LumaFrame texture = Noise(3);
    PatchTracker tracker(WithSquare(texture, 50.25, 60.5), 50.25, 60.5, Size{21, 21});
    double worst = 0;
    for (int n = 1; n <= 200; ++n) {
        const double x = 50.25 + 0.37 * n, y = 60.5 + 0.11 * n;
        const TrackedPosition p = tracker.Follow(WithSquare(texture, x, y));
        worst = std::max(worst, std::hypot(p.x - x, p.y - y));
    }
    EXPECT_LT(worst, 0.35) << "the reference patch anchors every frame, however many";
}

// A textured mark crossing flat picture (a wall, a sky, a graphic's fill):
// wherever the search lies over flat stretches their correlation is
// undefined, and a place there must never be taken, nor a position that is
// not a number come out.
TEST(PatchTracker, AMarkOverFlatPictureIsFollowedAndNeverLeftForTheFlat) {
    const LumaFrame texture = Noise(9);
    const auto frame = [&](double cx, double cy) {
        LumaFrame f{kWidth, kHeight, std::vector<uint8_t>(kWidth * kHeight, 128)};
        for (int y = -8; y < 8; ++y)
            for (int x = -8; x < 8; ++x)
                f.pixels[static_cast<size_t>(std::lround(cy) + y) * kWidth +
                         static_cast<size_t>(std::lround(cx) + x)] =
                    texture.pixels[static_cast<size_t>(y + 8) * kWidth + static_cast<size_t>(x + 8)];
        return f;
    };
    PatchTracker tracker(frame(40, 70), 40, 70, Size{21, 21});
    for (int n = 1; n < 30; ++n) {
        const double x = 40 + 4 * n, y = 70 + 2 * std::sin(n * 0.3);
        const TrackedPosition p = tracker.Follow(frame(x, y));
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << "frame " << n << ": " << p.x << "," << p.y;
        EXPECT_FALSE(p.lost) << n;
        EXPECT_NEAR(p.x, std::lround(x), 0.5) << n;
        EXPECT_NEAR(p.y, std::lround(y), 0.5) << n;
    }
    // Gone, the flat frame left: lost where it was last, never found in the flat.
    const LumaFrame flat{kWidth, kHeight, std::vector<uint8_t>(kWidth * kHeight, 128)};
    for (int n = 0; n < 3; ++n) {
        const TrackedPosition p = tracker.Follow(flat);
        EXPECT_TRUE(p.lost) << n;
        EXPECT_NEAR(p.x, 156, 0.5) << n;
        EXPECT_LT(p.confidence, 0.5) << n;
    }
}

TEST(PatchTracker, RefusesAPatchOffTheFrameOrWithNothingToFollow) {
    const LumaFrame texture = Noise(5);
    EXPECT_THAT(
        [&] {
            PatchTracker(texture, 5, 75, Size{21, 21});
        },
        ::testing::ThrowsMessage<ValueError>(HasSubstr("does not fit in the 200x150 frame")));
    LumaFrame flat{kWidth, kHeight, std::vector<uint8_t>(kWidth * kHeight, 90)};
    EXPECT_THAT(
        [&] {
            PatchTracker(flat, 100, 75, Size{21, 21});
        },
        ::testing::ThrowsMessage<ValueError>(HasSubstr("is a flat colour with nothing to follow")));
    PatchTracker tracker(texture, 100, 75, Size{21, 21});
    EXPECT_THROW(tracker.Follow(LumaFrame{10, 10, std::vector<uint8_t>(100)}), HostError);
}

}  // namespace
}  // namespace skyfork::standalone
