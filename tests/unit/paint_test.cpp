// Stroke painting: where the core and glow stamps fall along a path, the
// skipped passes, the cancel polls, and the working copy of the seed.
#include "render/paint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/param_ids.h"
#include "bolt_test_host.h"
#include "stamp/stamps.h"

namespace skyfork {
namespace {

using test::BoltTestHost;
using test::MainSeed;
using test::OwnedQueue;

// Paints a bolt along a straight vertical path and compares the image byte for byte with stamps
// laid by hand at the expected places. StraightPath sets up a host and settings that fix the
// path's length, PaintBolt paints it, and CoreStamps and AddGlowStamps build the expected image
// with the effect's own stamp functions, so these tests judge placement, weight and order rather
// than stamp shape. The remaining tests count polls, cancel at a chosen one, and check which seed
// is read and that it stays unchanged. Painting adds to the host's pixels, so a fresh StraightPath
// is needed for each image.
constexpr float kX = 64.0f;
constexpr float kY = 100.0f;  // the path runs straight down from (kX, kY)

// A "Vertical" main bolt of full strength whose path has exactly `extent`
// steps: point i is (kX, kY + i), and point extent is the first one more than
// 16 pixels below the layer.
struct StraightPath {
    BoltTestHost host;
    int32_t extent;

    explicit StraightPath(int32_t extent_, float ds = 1.0f) : host(200, 400), extent(extent_) {
        BoltSettings& s = *host.settings;
        s.lightningType = LightningVertical;
        // Zero turbulence and no obstacle leave nothing to bend the path, which the exact stamp
        // positions rely on.
        s.turbulence = 0.0f;
        s.alphaObstacle = 0.0f;
        // For an extent of 8 this is 91.75, so the limit 16 below it is 107.75: point 7 at 107 is
        // inside and point 8 at 108 is the first beyond. The quarter pixel keeps the limit off a
        // whole coordinate.
        s.layerHeight = kY + static_cast<float>(extent) - 16.0f - 0.25f;
        s.downsample = ds;
        s.coreOpacity = 0.5625f;
        // The glow is off unless a test turns it on, so by default the image holds the core alone.
        s.glowOpacity = 0.0f;
        host.SetImage(200, 300);
    }
    BoltSettings& settings() { return *host.settings; }
    HxErr Paint() {
        OwnedQueue queue(MainSeed(kX, kY, kX, kY));
        return PaintBolt(queue.queue, *host.settings);
    }
};

// A stamp expected `along` steps down the path, with its peak weight.
struct Expected {
    // Measured in layer pixels from the start of the path, before downsampling.
    float along;
    float weight;
};

std::vector<uint8_t> CoreStamps(StraightPath& p, const std::vector<Expected>& stamps) {
    BoltSettings& s = p.settings();
    std::vector<uint8_t> pixels(p.host.pixels.size(), 0);
    RasterView view = p.host.image;
    // The copied view keeps the host image's size and row bytes but writes into the new buffer.
    // This needs a buffer of the same length with the first row at its start.
    view.data = pixels.data();
    const float peak = 210.0f * s.coreOpacity;
    for (const Expected& e : stamps) {
        // Positions and radius are scaled to the image, the weight is not. At half resolution the
        // stamp 2 steps along lands at (32, 51) with half the radius.
        StampCore(view, kX * s.downsample, (kY + e.along) * s.downsample, s.coreRadius * s.downsample,
                  e.weight * peak, s.coreColor);
    }
    return pixels;
}

// Blends onto what pixels already holds. Blending depends on order, so the core has to be in the
// buffer first, as it is when PaintBolt runs both passes.
void AddGlowStamps(StraightPath& p, std::vector<uint8_t>& pixels, const std::vector<Expected>& stamps) {
    BoltSettings& s = p.settings();
    RasterView view = p.host.image;
    view.data = pixels.data();
    const float peak = s.glowOpacity * 255.0f;
    for (const Expected& e : stamps) {
        StampGlow(view, kX * s.downsample, (kY + e.along) * s.downsample, s.glowRadius * s.downsample,
                  e.weight * peak, s.glowColor);
    }
}

std::string Describe(const std::vector<Expected>& stamps) {
    std::string text;
    for (const Expected& e : stamps)
        text += std::to_string(e.along) + "@" + std::to_string(e.weight) + " ";
    return text;
}

TEST(PaintBolt, CoreStampsFallEveryHalfRadiusAndEndWithAPartialStamp) {
    struct Row {
        const char* name;
        float coreRadius;
        float ds;
        int32_t extent;
        std::vector<Expected> stamps;  // the end stamp last
    };
    // The first stamp lies one spacing past point 1, and the last sits on point extent - 1,
    // weighted by the distance left over. For radius 40 stamps fall at 13.5, 26 and 38.5; 0.5
    // remains to point 39, giving weight 0.5 / 12.5 = 0.04. With spacing 0.5 there is still at
    // most one stamp per step once the path is under way.
    const std::vector<Row> rows = {
        {"radius 2: spacing 1", 2.0f, 1.0f, 8, {{2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}},
        {"radius 1: spacing 0.5", 1.0f, 1.0f, 8, {{1.5f, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}},
        {"radius 40: spacing 12.5", 40.0f, 1.0f, 40, {{13.5f, 1}, {26, 1}, {38.5f, 1}, {39, 0.5f / 12.5f}}},
        {"radius 2 at half resolution", 2.0f, 0.5f, 8, {{2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}},
        {"least path", 2.0f, 1.0f, 4, {{2, 1}, {3, 1}}},
        {"too short a path", 2.0f, 1.0f, 3, {}},
    };
    for (const Row& row : rows) {
        StraightPath p(row.extent, row.ds);
        p.settings().coreRadius = row.coreRadius;
        EXPECT_EQ(p.Paint(), 0) << row.name;
        EXPECT_EQ(p.host.pixels, CoreStamps(p, row.stamps))
            << row.name << ": expected " << Describe(row.stamps);
    }
}

TEST(PaintBolt, GlowStampsKeepTheGlowRadiusAndGrowTheirSpacingPastTheKnee) {
    struct Row {
        const char* name;
        float glowRadius;
        int32_t extent;
        std::vector<Expected> stamps;
    };
    // The spacings are half the radius up to 10 and grow by a quarter of the excess beyond it:
    // radius 12 gives 5 + 2 / 4 = 5.5, radius 50 gives 5 + 40 / 4 = 15.
    const std::vector<Row> rows = {
        {"radius 10: spacing 5", 10.0f, 14, {{6, 1}, {11, 1}, {13, 2.0f / 5.0f}}},
        {"radius 12: spacing 5.5", 12.0f, 14, {{6.5f, 1}, {12, 1}, {13, 1.0f / 5.5f}}},
        {"radius 50: spacing 15", 50.0f, 20, {{16, 1}, {19, 3.0f / 15.0f}}},
    };
    for (const Row& row : rows) {
        StraightPath p(row.extent);
        // With the core off, each painted pixel comes from the glow.
        p.settings().coreOpacity = 0.0f;
        p.settings().glowOpacity = 0.25f;
        p.settings().glowRadius = row.glowRadius;
        EXPECT_EQ(p.Paint(), 0) << row.name;
        std::vector<uint8_t> expected(p.host.pixels.size(), 0);
        AddGlowStamps(p, expected, row.stamps);
        EXPECT_EQ(p.host.pixels, expected) << row.name << ": expected " << Describe(row.stamps);
    }
}

TEST(PaintBolt, PassesBelowTheLeastRadiusOrPeakAreSkipped) {
    struct Row {
        const char* name;
        float coreRadius;
        float coreOpacity;
        float glowRadius;
        float glowOpacity;
        bool core;
        bool glow;
    };
    const Row rows[] = {
        {"both", 2.0f, 0.5625f, 10.0f, 0.25f, true, true},
        {"core radius 0.019", 0.019f, 0.5625f, 10.0f, 0.25f, false, true},
        {"core radius 0.021", 0.021f, 0.5625f, 10.0f, 0.25f, true, true},
        {"core peak 210 x 0.0095 below 2", 2.0f, 0.0095f, 10.0f, 0.25f, false, true},
        {"core peak 210 x 0.0096 above 2", 2.0f, 0.0096f, 10.0f, 0.25f, true, true},
        {"glow peak 0.0078 x 255 below 2", 2.0f, 0.5625f, 10.0f, 0.0078f, true, false},
        {"glow peak 0.0079 x 255 above 2", 2.0f, 0.5625f, 10.0f, 0.0079f, true, true},
        {"glow radius 0.01", 2.0f, 0.5625f, 0.01f, 0.25f, true, false},
        // The float nearest 0.02 lies below the double 0.02 the radii are compared with.
        {"core radius 0.02f", 0.02f, 0.5625f, 10.0f, 0.25f, false, true},
        {"glow radius 0.02f", 2.0f, 0.5625f, 0.02f, 0.25f, true, false},
    };
    for (const Row& row : rows) {
        // Paints one pass at a time by setting the other's opacity to zero, so a changed pixel can
        // be put down to the pass under test.
        auto paint = [&](bool withCore, bool withGlow) {
            StraightPath p(30);
            BoltSettings& s = p.settings();
            s.coreRadius = row.coreRadius;
            s.coreOpacity = withCore ? row.coreOpacity : 0.0f;
            s.glowRadius = row.glowRadius;
            s.glowOpacity = withGlow ? row.glowOpacity : 0.0f;
            EXPECT_EQ(p.Paint(), 0);
            return p.host.pixels;
        };
        // With both passes off only the buffer size is used; the blank image is made here, not
        // taken from the paint.
        const std::vector<uint8_t> empty(paint(false, false).size(), 0);
        // Even the faintest passes that run leave a mark. At core radius 0.021 the peak 118.125
        // shrinks to about 2.48, which still gives an alpha of 2 on an empty pixel.
        EXPECT_EQ(paint(true, false) != empty, row.core) << row.name;
        EXPECT_EQ(paint(false, true) != empty, row.glow) << row.name;
    }
}

TEST(PaintBolt, PollsEvery100PointsAndEvery25InWideGlows) {
    struct Row {
        float glowRadius;
        float ds;
        int polls;  // a path of 200 steps: core after points 99 and 199, glow likewise or every 25
    };
    // What counts is the glow radius in image pixels: 50 at half resolution is 25 and polls every
    // 100 points like 29 does, while 30 already polls every 25.
    const Row rows[] = {
        {50.0f, 1.0f, 2 + 8}, {50.0f, 0.5f, 2 + 2}, {29.0f, 1.0f, 2 + 2}, {30.0f, 1.0f, 2 + 8}};
    for (const Row& row : rows) {
        StraightPath p(200, row.ds);
        p.settings().glowOpacity = 0.25f;
        p.settings().glowRadius = row.glowRadius;
        EXPECT_EQ(p.Paint(), 0);
        EXPECT_EQ(p.host.polls, row.polls) << "glow radius " << row.glowRadius << " at " << row.ds;
    }
    StraightPath skipped(200);
    skipped.settings().coreOpacity = 0.0f;
    skipped.settings().glowOpacity = 0.0f;
    skipped.Paint();
    EXPECT_EQ(skipped.host.polls, 0) << "skipped passes do not poll";
}

TEST(PaintBolt, ACancelInTheCorePassEndsTheBoltWithoutEndStampOrGlow) {
    // The glow is switched on so that its absence after the cancel means something.
    StraightPath p(200);
    p.settings().glowOpacity = 0.25f;
    p.host.cancelAtPoll = 1;
    p.host.cancelCode = 31;
    EXPECT_EQ(p.Paint(), 31);
    EXPECT_EQ(p.host.polls, 1);
    // The stamps laid up to the poll after point 99: on p[2] to p[98].
    std::vector<Expected> stamps;
    // Neither point 99 nor the end stamp on point 199 is in the list, because the cancel returns
    // before either is laid.
    for (int i = 2; i <= 98; ++i)
        stamps.push_back({static_cast<float>(i), 1.0f});
    EXPECT_EQ(p.host.pixels, CoreStamps(p, stamps));
}

TEST(PaintBolt, ACancelInTheGlowPassKeepsTheWholeCore) {
    // A separate uncancelled run supplies the core, including its end stamp, since the core pass
    // is complete before the glow begins.
    StraightPath full(200);
    full.Paint();  // the core alone, glow opacity 0
    const std::vector<uint8_t> core = full.host.pixels;

    StraightPath p(200);
    p.settings().glowOpacity = 0.25f;
    // The glow radius is left at the host's default. The poll after point 24 and the spacing of 15
    // both depend on it, and the next glow stamp, at 31, would come after the cancel.
    p.host.cancelAtPoll = 3;  // two core polls, then the glow's first, after point 24
    p.host.cancelCode = 32;
    EXPECT_EQ(p.Paint(), 32);
    EXPECT_EQ(p.host.polls, 3);
    std::vector<uint8_t> expected = core;
    AddGlowStamps(p, expected, {{16, 1}});  // spacing 15: the only glow stamp before the cancel
    EXPECT_EQ(p.host.pixels, expected);
}

TEST(PaintBolt, TheQueuedSeedStaysAsItWas) {
    StraightPath p(40);
    BoltSettings& s = p.settings();
    s.flags = 0;
    // A nonzero decay rate gives painting a reason to change the strength; the exact comparison
    // below shows that the queued seed does not take part in it.
    s.decayRate = 0.01;
    OwnedQueue queue(MainSeed(kX, kY, kX, kY));
    queue.queue.seeds[0].strength = 0.9;
    EXPECT_EQ(PaintBolt(queue.queue, s), 0);
    EXPECT_EQ(queue.queue.seeds[0].strength, 0.9);
    // Painting this bolt adds no seed to the queue either.
    EXPECT_EQ(queue.queue.count, 1);
}

TEST(PaintBolt, PaintsTheSeedAtCurrent) {
    StraightPath p(8);
    // Seed 0 starts well away from the expected stamps, so painting it, alone or as well, would
    // change the image.
    OwnedQueue queue(MainSeed(10, 10, 10, 10));
    queue.queue.seeds[1] = MainSeed(kX, kY, kX, kY);
    queue.queue.count = 2;
    queue.queue.current = 1;
    EXPECT_EQ(PaintBolt(queue.queue, p.settings()), 0);
    EXPECT_EQ(p.host.pixels, CoreStamps(p, {{2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}));
}

}  // namespace
}  // namespace skyfork
