// The bolt path generator: the growing path buffer, the ends of a bolt, the
// obstacle probe, tension and "Bouncey".
#include "bolt/path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "base/param_ids.h"
#include "bolt/aim.h"
#include "bolt_test_host.h"
#include "noise/turbulence.h"

namespace skyfork {
namespace {

using test::BoltTestHost;
using test::Generate;
using test::Generated;
using test::MainSeed;
using test::OwnedPath;

// ---- AppendPoint -----------------------------------------------------------

TEST(AppendPoint, GrowsInBlocksOf1200UpTo4800Slots) {
    struct Row {
        int32_t capacity;
        int32_t stored;  // appends that succeed before the first refusal
        int32_t finalExtent;
    };
    const Row rows[] = {
        {1200, 4799, 4800},  // 2400, 3600, 4800, then no further growth
        {2, 4801, 4802},     // grows from any start while the capacity is 4790 or less
        {4790, 5989, 5990},  // 4790 still grows once
        {4791, 4790, 4791},  // above 4790 it never grows
    };
    for (const Row& row : rows) {
        OwnedPath owned(row.capacity);
        BoltPath& path = owned.path;
        int32_t count = 0;
        int32_t stored = 0;
        std::vector<int32_t> extents;
        while (AppendPoint(Vec2f{static_cast<float>(count), -1.0f}, 0.5f, count, path)) {
            ++stored;
            if (extents.empty() || extents.back() != path.extent) extents.push_back(path.extent);
            ASSERT_LE(stored, 6000) << "no limit from capacity " << row.capacity;
        }
        EXPECT_EQ(stored, row.stored) << "capacity " << row.capacity;
        EXPECT_EQ(count, row.stored) << "a refusal leaves count alone";
        EXPECT_EQ(path.extent, row.finalExtent) << "capacity " << row.capacity;
        // Growth keeps every point already stored.
        for (int32_t i = 0; i < count; ++i) {
            ASSERT_EQ(path.points[i].x, static_cast<float>(i)) << "point " << i;
            ASSERT_EQ(path.points[i].strength, 0.5f);
        }
        // Refused again without change.
        EXPECT_FALSE(AppendPoint(Vec2f{0, 0}, 1.0f, count, path));
        EXPECT_EQ(path.extent, row.finalExtent);
        if (row.capacity == 1200) {
            EXPECT_EQ(extents, (std::vector<int32_t>{1200, 2400, 3600, 4800}));
        }
    }
}

// ---- Ends of a bolt --------------------------------------------------------

// A bolt without turbulence and obstacle on a 200 x 200 layer.
void Plain(BoltSettings& s, int32_t type, Vec2f origin, Vec2f control) {
    s.lightningType = type;
    s.originX = origin.x;
    s.originY = origin.y;
    s.controlX = control.x;
    s.controlY = control.y;
    s.turbulence = 0.0f;
    s.alphaObstacle = 0.0f;
    s.forkThreshold = 1.0f;  // would fork at every chance if the bolt were steered
}

Generated PlainBolt(BoltTestHost& host, int32_t type, Vec2f origin, Vec2f control) {
    Plain(*host.settings, type, origin, control);
    return Generate(MainSeed(origin.x, origin.y, control.x, control.y), *host.settings);
}

TEST(GenerateBolt, AFirstStepMoreThan16PixelsOutsideGivesExtent1) {
    struct Row {
        const char* name;
        Vec2f origin;
        Vec2f control;
        int32_t extent;
    };
    const Row rows[] = {
        {"left", {-16, 50}, {-20, 50}, 1},
        {"right", {216, 50}, {220, 50}, 1},
        {"top", {50, -16}, {50, -20}, 1},
        {"bottom", {50, 216}, {50, 220}, 1},
        {"left, one step inside the margin", {-15, 50}, {-20, 50}, 2},
        {"right, one step inside the margin", {215, 50}, {220, 50}, 2},
        {"top, one step inside the margin", {50, -15}, {50, -20}, 2},
        {"bottom, one step inside the margin", {50, 215}, {50, 220}, 2},
    };
    for (const Row& row : rows) {
        BoltTestHost host;
        const Generated g = PlainBolt(host, LightningDirection, row.origin, row.control);
        EXPECT_EQ(g.extent, row.extent) << row.name;
        EXPECT_EQ(g.points[0].x, row.origin.x) << row.name;
        EXPECT_EQ(g.points[0].y, row.origin.y) << row.name;
    }
}

enum class End { Frame, Target, OuterRadius };

bool OutsideFrame(const BoltPoint& p) {
    return p.x < -16.0f || p.x > 216.0f || p.y < -16.0f || p.y > 216.0f;
}

TEST(GenerateBolt, WithoutTurbulenceAndObstacleEveryTypeRunsStraightToItsEnd) {
    struct Row {
        const char* name;
        int32_t type;
        Vec2f origin;
        Vec2f control;
        End end;
    };
    const Row rows[] = {
        {"Direction", LightningDirection, {100, 100}, {103, 104}, End::Frame},
        {"Strike", LightningStrike, {20, 20}, {150, 120}, End::Target},
        {"Breaking", LightningBreaking, {100, 100}, {70, 60}, End::Frame},
        {"Bouncey", LightningBouncey, {20, 180}, {150, 30}, End::Target},
        {"separator", LightningSeparator, {50, 50}, {150, 30}, End::Frame},
        {"Omni", LightningOmni, {100, 100}, {100, 160}, End::OuterRadius},
        {"Anywhere", LightningAnywhere, {100, 100}, {100, 160}, End::OuterRadius},
        {"Vertical", LightningVertical, {30, 30}, {150, 30}, End::Frame},
    };
    for (const Row& row : rows) {
        BoltTestHost host;
        test::OwnedQueue queue(MainSeed(row.origin.x, row.origin.y, row.control.x, row.control.y));
        Plain(*host.settings, row.type, row.origin, row.control);
        const Generated g = Generate(queue.queue.seeds[0], queue.queue, *host.settings);
        ASSERT_GE(g.extent, 10) << row.name;
        EXPECT_EQ(queue.queue.count, 1) << row.name << ": an unsteered bolt never forks";
        EXPECT_EQ(host.samples.size(), 0u) << row.name;

        // Straight: every point lies on the line from the start to the end.
        const BoltPoint& first = g.points[0];
        const BoltPoint& last = g.points[g.extent];
        const double lx = last.x - first.x, ly = last.y - first.y, len = std::hypot(lx, ly);
        for (int32_t i = 0; i <= g.extent; ++i) {
            const double off = ((g.points[i].x - first.x) * ly - (g.points[i].y - first.y) * lx) / len;
            ASSERT_LT(std::fabs(off), 0.01) << row.name << " point " << i;
            ASSERT_EQ(g.points[i].strength, 1.0f) << row.name << ": no decay on this main bolt";
        }
        // Steps of one pixel.
        EXPECT_NEAR(len, g.extent, 0.01 * g.extent) << row.name;

        const BoltPoint& before = g.points[g.extent - 1];
        switch (row.end) {
            case End::Frame:
                EXPECT_TRUE(OutsideFrame(last)) << row.name;
                EXPECT_FALSE(OutsideFrame(before)) << row.name;
                break;
            case End::Target:
                EXPECT_LT(std::hypot(last.x - row.control.x, last.y - row.control.y), 2.0) << row.name;
                EXPECT_GE(std::hypot(before.x - row.control.x, before.y - row.control.y), 2.0) << row.name;
                break;
            case End::OuterRadius:
                EXPECT_GT(std::hypot(last.x - row.origin.x, last.y - row.origin.y), 60.0 - 1e-3) << row.name;
                EXPECT_LE(std::hypot(before.x - row.origin.x, before.y - row.origin.y), 60.0 + 1e-3)
                    << row.name;
                break;
        }
        if (row.type == LightningVertical || row.type == LightningSeparator) {
            EXPECT_EQ(last.x, row.origin.x) << row.name << " runs straight down";
        }
    }
}

TEST(GenerateBolt, OmniAndAnywhereTakeTheirFirstHeadingFromTheTurbulence) {
    // Both aims would be (0, 1) at the origin; the first step follows the noise
    // read at the start with the seed's own offset.
    for (int32_t type : {LightningOmni, LightningAnywhere}) {
        BoltTestHost host;
        const Generated g = PlainBolt(host, type, {100, 100}, {100, 160});
        const double dx = g.points[1].x - 100.0, dy = g.points[1].y - 100.0;
        EXPECT_NEAR(std::hypot(dx, dy), 1.0, 1e-5);
        EXPECT_GT(std::fabs(dx), 0.05) << "type " << type << " stepped straight down";
        const Vec2f first = UnitVector(
            NoiseDisplacement(Vec2f{100.0f, 100.0f}, kMainNoiseOffset, *host.settings), *host.settings);
        EXPECT_EQ(g.points[1].x, 100.0f + first.x) << "type " << type;
        EXPECT_EQ(g.points[1].y, 100.0f + first.y) << "type " << type;
    }
}

// Straight down from (50, 10) toward (50, 30) in whole steps: at y = 28 the
// target is exactly 2 pixels away, which is not yet an arrival.
TEST(GenerateBolt, StrikeAndBounceyArriveOnlyWithinLessThanTwoPixels) {
    for (int32_t type : {LightningStrike, LightningBouncey}) {
        BoltTestHost host;
        const Generated g = PlainBolt(host, type, {50, 10}, {50, 30});
        EXPECT_EQ(g.extent, 19) << "type " << type;
        EXPECT_EQ(g.points[g.extent].y, 29.0f) << "type " << type;
    }
}

// "Decay" at its default word 0x4CCC, as the settings convert it.
double DecayRate(HxFixed word) {
    return static_cast<double>(word) * kFixedToDouble * 0.005;
}

TEST(GenerateBolt, DecayEndsTheBoltWhenItsStrengthFallsBelowOnePercent) {
    struct Row {
        const char* name;
        HxFixed decayWord;
        int32_t flags;
        int32_t depth;
        int32_t extent;
    };
    const Row rows[] = {
        {"main bolt, Decay Main Core on", 0x4CCC, 0, 0, 661},
        {"main bolt, a decay just above 0.0015", 0x4CCD, 0, 0, 660},
        {"fork, Decay Main Core off", 0x4CCC, FlagMainCoreNoDecay, 1, 661},
        {"main bolt, Decay Main Core off", 0x4CCC, FlagMainCoreNoDecay, 0, 2017},
    };
    for (const Row& row : rows) {
        BoltTestHost host(200, 2000);
        BoltSettings& s = *host.settings;
        Plain(s, LightningVertical, {100, 0}, {100, 0});
        s.decayRate = DecayRate(row.decayWord);
        s.flags = row.flags;
        BoltSeed seed = MainSeed(100, 0, 100, 0);
        seed.depth = row.depth;
        const Generated g = Generate(seed, s);
        EXPECT_EQ(g.extent, row.extent) << row.name;
        EXPECT_EQ(g.points[0].strength, 1.0f) << row.name;
        EXPECT_EQ(g.points[1].strength, 1.0f) << row.name;
        if (row.extent < 1000) {
            EXPECT_EQ(g.points[2].strength, static_cast<float>(1.0 - s.decayRate)) << row.name;
            EXPECT_LT(g.seed.strength, 0.01) << row.name;
        } else {
            EXPECT_EQ(g.points[g.extent].strength, 1.0f) << row.name;
        }
    }
}

TEST(GenerateBolt, APathHoldsAtMost4799Points) {
    BoltTestHost host(200, 10000);
    Plain(*host.settings, LightningVertical, {100, 0}, {100, 0});
    const Generated g = Generate(MainSeed(100, 0, 100, 0), *host.settings);
    EXPECT_EQ(g.extent, 4798);
    EXPECT_EQ(g.points[4798].y, 4798.0f);
}

// An opaque half-plane from row 30 down under a "Vertical" bolt from (50, 10):
// at y = 28 the probe below reaches row 30 and pushes the bolt straight back.
TEST(GenerateBolt, ATurnOfNinetyDegreesEndsTheBoltOnceTensionPassesTheThreshold) {
    struct Row {
        float threshold;
        bool endsAtTheEdge;
    };
    for (const Row& row : {Row{0.0f, true}, Row{0.25f, true}, Row{100.0f, false}}) {
        BoltTestHost host;
        host.alpha = [](int32_t, int32_t py) { return py >= 30 ? uint8_t{255} : uint8_t{0}; };
        BoltSettings& s = *host.settings;
        Plain(s, LightningVertical, {50, 10}, {50, 10});
        s.alphaObstacle = 0.2f;
        s.forkThreshold = -1.0f;
        s.terminationThreshold = row.threshold;
        const Generated g = Generate(MainSeed(50, 10, 50, 10), s);
        if (row.endsAtTheEdge) {
            // The step that turned is kept; 0.4 > threshold ends the bolt.
            EXPECT_EQ(g.extent, 18) << "threshold " << row.threshold;
            EXPECT_EQ(g.points[18].y, 28.0f);
        } else {
            EXPECT_GT(g.extent, 18) << "threshold " << row.threshold;
        }
    }
}

// ---- The obstacle probe ----------------------------------------------------

TEST(ProbeObstacle, SamplesAboveBelowLeftRightTwoPixelsAwayOnTheRenderGrid) {
    BoltTestHost host;
    host.alpha = [](int32_t px, int32_t py) { return static_cast<uint8_t>(px * 2 + py); };
    BoltSettings& s = *host.settings;
    s.downsample = 0.5f;
    s.alphaObstacle = 0.5f;
    const Vec2f push = ProbeObstacle(Vec2f{100.25f, 40.5f}, s);

    // 16.16 on the half-resolution grid: (50.125, 20.25); two full-resolution
    // pixels are one pixel of that grid, 2 x the factor 0x8000.
    const HxFixed x = 3284992, y = 1327104, d = 0x10000;
    ASSERT_EQ(host.samples.size(), 4u);
    EXPECT_EQ(host.samples[0].x, x);
    EXPECT_EQ(host.samples[0].y, y - d);
    EXPECT_EQ(host.samples[1].x, x);
    EXPECT_EQ(host.samples[1].y, y + d);
    EXPECT_EQ(host.samples[2].x, x - d);
    EXPECT_EQ(host.samples[2].y, y);
    EXPECT_EQ(host.samples[3].x, x + d);
    EXPECT_EQ(host.samples[3].y, y);
    // Alphas above 119, below 121, left 118, right 122.
    EXPECT_EQ(push.x, -2.0f);
    EXPECT_EQ(push.y, -1.0f);
}

TEST(ProbeObstacle, ThePointIsScaledToFixedPointInFloat) {
    // At three quarters resolution the factor 49152 is no power of two, and
    // the float product 10.7900181 x 49152 rounds up to 530351 before the
    // truncation; in double it would truncate to 530350.
    BoltTestHost host;
    BoltSettings& s = *host.settings;
    s.downsample = 0.75f;
    s.alphaObstacle = 1.0f;
    ProbeObstacle(Vec2f{10.7900181f, 8.0f}, s);
    ASSERT_EQ(host.samples.size(), 4u);
    EXPECT_EQ(host.samples[0].x, 530351);
    EXPECT_EQ(host.samples[0].y, 8 * 49152 - 2 * 49152);
    EXPECT_EQ(host.samples[2].x, 530351 - 2 * 49152);
}

TEST(ProbeObstacle, FarOffCoordinatesSaturateInsteadOfOverflowing) {
    BoltTestHost host;
    BoltSettings& s = *host.settings;
    s.downsample = 1000.0f;  // a host's outsized factor
    s.alphaObstacle = 1.0f;
    ProbeObstacle(Vec2f{1.0e6f, -1.0e6f}, s);
    ASSERT_EQ(host.samples.size(), 4u);
    EXPECT_EQ(host.samples[0].x, INT32_MAX);
    EXPECT_EQ(host.samples[0].y, INT32_MIN);
}

TEST(GenerateBolt, MainCoreCollisionOnlyLetsForksPassTheObstacle) {
    struct Row {
        const char* name;
        int32_t depth;
        int32_t flags;
        float alphaObstacle;
        bool probes;
    };
    const Row rows[] = {
        {"main bolt, flag on", 0, FlagMainCoreCollisionOnly, 0.2f, true},
        {"fork, flag on", 1, FlagMainCoreCollisionOnly, 0.2f, false},
        {"fork, flag off", 1, 0, 0.2f, true},
        {"negative obstacle", 2, 0, -0.2f, true},
        {"no obstacle", 0, 0, 0.0f, false},
    };
    for (const Row& row : rows) {
        BoltTestHost host;
        host.alpha = [](int32_t px, int32_t) { return px >= 60 ? uint8_t{255} : uint8_t{0}; };
        BoltSettings& s = *host.settings;
        Plain(s, LightningDirection, {10, 50}, {190, 50});
        s.alphaObstacle = row.alphaObstacle;
        s.flags = row.flags | FlagMainCoreNoDecay;
        s.forkThreshold = -1.0f;
        BoltSeed seed = MainSeed(10, 50, 190, 50);
        seed.depth = row.depth;
        const Generated g = Generate(seed, s);
        EXPECT_EQ(!host.samples.empty(), row.probes) << row.name;
        EXPECT_EQ(host.samples.size() % 4, 0u) << row.name;
        if (!row.probes) {
            EXPECT_GT(g.points[g.extent].x, 216.0f) << row.name << ": straight through the opaque part";
        }
    }
}

// ---- "Bouncey" -------------------------------------------------------------

TEST(GenerateBolt, BounceyMirrorsItsAimAtAnOpaqueWall) {
    BoltTestHost host;
    host.alpha = [](int32_t px, int32_t) { return px >= 60 ? uint8_t{255} : uint8_t{0}; };
    BoltSettings& s = *host.settings;
    Plain(s, LightningBouncey, {10, 50}, {190, 50});
    s.alphaObstacle = 0.2f;
    s.forkThreshold = -1.0f;
    const Generated g = Generate(MainSeed(10, 50, 190, 50), s);

    // Right at x = 58 the probe reaches column 60: the aim (1, 0) is mirrored
    // to (-1, 0) and the target moves 10000 pixels along it.
    float maxX = -1e9f;
    for (int32_t i = 0; i <= g.extent; ++i)
        maxX = std::max(maxX, g.points[i].x);
    EXPECT_EQ(maxX, 58.0f);
    EXPECT_EQ(g.seed.targetX, 58.0f - 10000.0f);
    EXPECT_EQ(g.seed.targetY, 50.0f);
    EXPECT_LT(g.points[g.extent].x, -16.0f) << "carries on along the mirrored aim";
    EXPECT_EQ(g.points[g.extent].y, 50.0f);
}

TEST(GenerateBolt, BounceyDoesNotBounceWhenItsAimRunsAlongTheSlope) {
    // An opaque half-plane from row 52 down under a bolt heading right along
    // row 50: the push (0, -51) is square to the aim (1, 0), so d = 0 and the
    // bolt simply turns away upward, keeping its target.
    BoltTestHost host;
    host.alpha = [](int32_t, int32_t py) { return py >= 52 ? uint8_t{255} : uint8_t{0}; };
    BoltSettings& s = *host.settings;
    Plain(s, LightningBouncey, {10, 50}, {190, 50});
    s.alphaObstacle = 0.2f;
    s.forkThreshold = -1.0f;
    const Generated g = Generate(MainSeed(10, 50, 190, 50), s);
    ASSERT_GE(g.extent, 2);
    EXPECT_EQ(g.points[1].x, 11.0f);
    EXPECT_EQ(g.points[1].y, 50.0f);
    EXPECT_LT(g.points[2].y, 49.5f) << "the heading after the push is kept";
    EXPECT_EQ(g.seed.targetX, 190.0f);
    EXPECT_EQ(g.seed.targetY, 50.0f);
}

TEST(GenerateBolt, BounceyWithoutObstacleAdoptsAHeadingThatTurnedAway) {
    BoltTestHost host;
    BoltSettings& s = *host.settings;
    Plain(s, LightningBouncey, {100, 100}, {100, 190});
    s.turbulence = 400.0f;
    s.forkThreshold = -1.0f;
    const Generated g = Generate(MainSeed(100, 100, 100, 190), s);
    ASSERT_NE(g.seed.targetY, 190.0f) << "no step turned more than 90 degrees";

    // The last re-aim put the target 10000 pixels along the step it took next.
    int32_t reaim = -1;
    for (int32_t k = 0; k + 1 <= g.extent && reaim < 0; ++k) {
        const double tx = g.points[k].x + (g.points[k + 1].x - g.points[k].x) * 10000.0;
        const double ty = g.points[k].y + (g.points[k + 1].y - g.points[k].y) * 10000.0;
        if (std::fabs(tx - g.seed.targetX) < 0.5 && std::fabs(ty - g.seed.targetY) < 0.5) reaim = k;
    }
    ASSERT_GE(reaim, 0) << "target (" << g.seed.targetX << ", " << g.seed.targetY << ")";

    // The re-aim also cleared the tension that the sharp turn had doubled: the
    // next step blends the new aim with the turbulence push alone.
    ASSERT_LE(reaim + 2, g.extent);
    const BoltPoint& next = g.points[reaim + 1];
    const Vec2f at{next.x, next.y};
    const Vec2f a = UnitVector(Vec2f{g.seed.targetX - at.x, g.seed.targetY - at.y}, s);
    const Vec2f push = NoiseDisplacement(at, kMainNoiseOffset, s);
    const Vec2f n = UnitVector(Vec2f{a.x + push.x * s.turbulence, a.y + push.y * s.turbulence}, s);
    EXPECT_EQ(g.points[reaim + 2].x, at.x + n.x);
    EXPECT_EQ(g.points[reaim + 2].y, at.y + n.y);

    // The same bolt as a "Strike" keeps aiming at the control point.
    s.lightningType = LightningStrike;
    const Generated strike = Generate(MainSeed(100, 100, 100, 190), s);
    EXPECT_EQ(strike.seed.targetY, 190.0f);
}

}  // namespace
}  // namespace skyfork
