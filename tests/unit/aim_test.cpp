// Aim directions by lightning type and the normalisation through the host.
#include "bolt/aim.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bolt_test_host.h"

namespace skyfork {
namespace {

using test::BoltTestHost;

// One row: the settings and seed that go in, then the aim and the number of host square roots that
// must come out. The reference points differ within most rows, so that aiming from the wrong one
// gives another direction. In the first Strike row control (10, 10) minus point (7, 14) is (3,
// -4), of length 5, hence (0.6, -0.8).
struct AimCase {
    const char* name;
    int32_t type;
    Vec2f origin;
    Vec2f control;
    Vec2f seedStart;
    Vec2f seedTarget;
    Vec2f point;
    Vec2f expected;
    // 1 where a difference is normalised, 0 where the fallback (0, 1) comes back without asking
    // the host.
    size_t hostCalls;
};

// (3, 4) and its variants normalise to 0.6 and 0.8.
const AimCase kAimCases[] = {
    {"Direction: control minus origin", 1, {10, 10}, {13, 14}, {0, 0}, {90, 90}, {50, 70}, {0.6f, 0.8f}, 1},
    {"Direction: control on origin", 1, {10, 10}, {10, 10}, {0, 0}, {90, 90}, {50, 70}, {0, 1}, 0},
    {"Strike: control minus point", 2, {0, 0}, {10, 10}, {0, 0}, {90, 90}, {7, 14}, {0.6f, -0.8f}, 1},
    {"Strike: on the control point", 2, {0, 0}, {10, 10}, {0, 0}, {90, 90}, {10, 10}, {0, 1}, 0},
    {"Breaking: seed target minus origin",
     3,
     {10, 10},
     {50, 50},
     {30, 30},
     {13, 6},
     {70, 0},
     {0.6f, -0.8f},
     1},
    {"Bouncey: seed target minus point", 4, {0, 0}, {50, 50}, {0, 0}, {20, 20}, {24, 23}, {-0.8f, -0.6f}, 1},
    {"Bouncey: on the seed target", 4, {0, 0}, {50, 50}, {0, 0}, {20, 20}, {20, 20}, {0, 1}, 0},
    {"separator", 5, {10, 10}, {13, 14}, {0, 0}, {13, 14}, {50, 70}, {0, 1}, 0},
    {"Omni: point minus origin", 6, {10, 10}, {90, 90}, {40, 40}, {90, 90}, {6, 13}, {-0.8f, 0.6f}, 1},
    {"Omni: at the origin", 6, {10, 10}, {90, 90}, {40, 40}, {90, 90}, {10, 10}, {0, 1}, 0},
    {"Anywhere: point minus seed start",
     7,
     {10, 10},
     {90, 90},
     {40, 40},
     {90, 90},
     {43, 44},
     {0.6f, 0.8f},
     1},
    {"Anywhere: at the seed start", 7, {10, 10}, {90, 90}, {40, 40}, {90, 90}, {40, 40}, {0, 1}, 0},
    {"Vertical", 8, {10, 10}, {13, 14}, {0, 0}, {90, 90}, {50, 70}, {0, 1}, 0},
    {"Vertical: everything on one point", 8, {5, 5}, {5, 5}, {5, 5}, {5, 5}, {5, 5}, {0, 1}, 0},
    {"raw Two-Way Strike value", 9, {10, 10}, {13, 14}, {0, 0}, {90, 90}, {50, 70}, {0, 1}, 0},
    {"zero", 0, {10, 10}, {13, 14}, {0, 0}, {90, 90}, {50, 70}, {0, 1}, 0},
    {"negative", -1, {10, 10}, {13, 14}, {0, 0}, {90, 90}, {50, 70}, {0, 1}, 0},
    {"above the items", 100, {10, 10}, {13, 14}, {0, 0}, {90, 90}, {50, 70}, {0, 1}, 0},
};

TEST(AimDirection, EveryLightningTypeAndOutOfRangeValue) {
    for (const AimCase& c : kAimCases) {
        // A fresh host per case, so the count of square roots starts at zero.
        BoltTestHost host;
        BoltSettings& s = *host.settings;
        s.lightningType = c.type;
        s.originX = c.origin.x;
        s.originY = c.origin.y;
        s.controlX = c.control.x;
        s.controlY = c.control.y;
        // Depth, noise offset and strength stay fixed; the cases vary just the seed's start and
        // target.
        const BoltSeed seed{
            0, kMainNoiseOffset, 1.0, c.seedStart.x, c.seedStart.y, c.seedTarget.x, c.seedTarget.y};

        const Vec2f aim = AimDirection(c.point, seed, s);
        EXPECT_FLOAT_EQ(aim.x, c.expected.x) << c.name;
        EXPECT_FLOAT_EQ(aim.y, c.expected.y) << c.name;
        EXPECT_EQ(host.sqrtArguments.size(), c.hostCalls) << c.name;
    }
}

TEST(UnitVector, NormalisesThroughTheHostSquareRoot) {
    BoltTestHost host;
    // A host whose square root is off by a factor shows that it is the one used.
    host.sqrtFunction = [](double v) { return 2.0 * std::sqrt(v); };
    // The doubled root of 25 is 10, so 3 / 10 and 4 / 10 come out. A direct call to std::sqrt
    // would give 0.6 and 0.8 instead.
    const Vec2f v = UnitVector(Vec2f{3.0f, 4.0f}, *host.settings);
    ASSERT_EQ(host.sqrtArguments.size(), 1u);
    EXPECT_EQ(host.sqrtArguments[0], 25.0);
    EXPECT_FLOAT_EQ(v.x, 0.3f);
    EXPECT_FLOAT_EQ(v.y, 0.4f);
}

// Neither 0.1 nor 0.7 is exact in binary, so the exact comparisons below notice a change in where
// the code rounds. The squared length is rounded to float before the host sees it.
TEST(UnitVector, SquaredLengthInFloatThenScaledInDouble) {
    BoltTestHost host;
    const Vec2f in{0.1f, 0.7f};
    const Vec2f v = UnitVector(in, *host.settings);
    const float q = in.y * in.y + in.x * in.x;
    ASSERT_EQ(host.sqrtArguments.size(), 1u);
    EXPECT_EQ(host.sqrtArguments[0], static_cast<double>(q));
    // One reciprocal in double scales both components, and each product is narrowed to float last.
    // Dividing by the root instead could change the last bit.
    const double r = 1.0 / std::sqrt(static_cast<double>(q));
    EXPECT_EQ(v.x, static_cast<float>(static_cast<double>(in.x) * r));
    EXPECT_EQ(v.y, static_cast<float>(static_cast<double>(in.y) * r));
}

// The cutoff lies on the squared length, not the length: 0.00316 squared is about 9.99e-6 and
// falls back, 0.0032 squared is 1.024e-5 and is normalised. Below it the input's own direction is
// ignored, even when it points up.
TEST(UnitVector, ShortVectorsPointStraightDownWithoutAHostCall) {
    struct Row {
        Vec2f v;
        bool normalised;
    };
    const Row rows[] = {
        {{0.0f, 0.0f}, false},
        {{0.00316f, 0.0f}, false},    // squared length just below 1e-5, pointing right
        {{-0.002f, -0.002f}, false},  // 8e-6, pointing up and left
        {{0.0032f, 0.0f}, true},      // 1.024e-5
        {{0.0f, -0.0032f}, true},
    };
    for (const Row& row : rows) {
        BoltTestHost host;
        const Vec2f v = UnitVector(row.v, *host.settings);
        EXPECT_EQ(host.sqrtArguments.size(), row.normalised ? 1u : 0u) << row.v.x << ", " << row.v.y;
        if (row.normalised) {
            EXPECT_NEAR(std::hypot(v.x, v.y), 1.0, 1e-6);
            // The length check alone would accept a flipped vector, so the signs are compared too.
            EXPECT_EQ(std::signbit(v.x), std::signbit(row.v.x));
            EXPECT_EQ(std::signbit(v.y), std::signbit(row.v.y));
        } else {
            EXPECT_EQ(v.x, 0.0f);
            EXPECT_EQ(v.y, 1.0f);
        }
    }
}

}  // namespace
}  // namespace skyfork
