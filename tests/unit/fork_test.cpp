// Forks: the test for a fork, the fork's seed, the drain of its parent, the
// queue limit, and the spacing and offsets along a generated bolt.
#include "bolt/fork.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/param_ids.h"
#include "bolt_test_host.h"
#include "noise/turbulence.h"

namespace skyfork {
namespace {

using test::BoltTestHost;
using test::Generate;
using test::Generated;
using test::MainSeed;
using test::OwnedQueue;

struct ForkCall {
    BoltSeed seed;
    ForkState state;
    bool stop = false;
};

// One SpawnFork on a fresh queue holding the parent as its only seed.
struct ForkFixture {
    BoltTestHost host;
    // Has to stay above the queue: members are initialised in the order of their declaration, and
    // the queue copies this seed into its first slot. Spawn drains this object, not the copy in
    // the queue.
    BoltSeed parent{0, kMainNoiseOffset, 0.8, 40.0f, 50.0f, 150.0f, 160.0f};
    OwnedQueue queue{parent};
    // 65 steps is just past the minimum distance of 64, so an unchanged fixture is ready to fork.
    // 3571.0 is the noise offset the next fork receives.
    ForkState state{65.0f, 3571.0};
    bool stop = false;
    Vec2f heading{0.6f, 0.8f};
    Vec2f point{41.0f, 52.0f};

    // With these values a fork gets 0.5 x 0.8 = 0.4, and the parent loses half of that, 0.2, and
    // is left with 0.6.
    ForkFixture() {
        BoltSettings& s = *host.settings;
        s.forkThreshold = 0.2f;
        s.minForkDistance = 64.0f;
        s.forkStrength = 0.5f;
        s.forkVariation = 0.0f;
        s.coreDrain = 0.5f;
        s.lightningType = LightningStrike;
        s.controlX = 100.0f;
        s.controlY = 200.0f;
    }
    // Tests change the fixture's fields first, then call this, then read parent, state and stop,
    // which the call updates in place.
    void Spawn(float c) {
        SpawnFork(c, heading, point, parent.strength, parent, queue.queue, *host.settings, state, stop);
    }
    int32_t count() const { return queue.queue.count; }
    // While nothing has been queued this is the copy of the parent, so a test should check count()
    // before it trusts the result.
    const BoltSeed& last() const { return queue.queue.seeds[queue.queue.count - 1]; }
};

// Both comparisons are strict, and both must hold. A call that does not fork leaves the step count
// as it was, so counting steps is left to the caller.
TEST(SpawnFork, ForksOnlyPastTheSpacingAndBelowTheThreshold) {
    struct Row {
        float stepsSinceFork;
        float threshold;
        float c;
        bool forks;
    };
    const Row rows[] = {
        {64.0f, 0.2f, -1.0f, false},                                 // steps must exceed "Min. Forkdistance"
        {65.0f, 0.2f, -1.0f, true},   {65.0f, 0.2f, 0.2f, false},    // the threshold must exceed c
        {65.0f, 0.2f, 0.19f, true},   {65.0f, -1.0f, -1.0f, false},  // "Turbulence" 0 or "Forking" 0: never
        {65.0f, 1.0f, 0.9999f, true},                                // "Forking" 100%: any deflection at all
        {65.0f, 1.0f, 1.0f, false},
    };
    for (const Row& row : rows) {
        ForkFixture f;
        f.state.stepsSinceFork = row.stepsSinceFork;
        f.host.settings->forkThreshold = row.threshold;
        f.Spawn(row.c);
        const std::string name = "steps " + std::to_string(row.stepsSinceFork) + ", threshold " +
                                 std::to_string(row.threshold) + ", c " + std::to_string(row.c);
        EXPECT_EQ(f.count(), row.forks ? 2 : 1) << name;
        EXPECT_EQ(f.state.stepsSinceFork, row.forks ? 0.0f : row.stepsSinceFork) << name;
        // The drain is a share of the fork's strength, not of the parent's: 0.5 x 0.4 = 0.2,
        // leaving 0.6. The comparison is exact, so the order of the operations matters here.
        EXPECT_EQ(f.parent.strength, row.forks ? 0.8 - 0.5 * (0.5 * 0.8) : 0.8) << name;
        EXPECT_EQ(f.state.nextForkOffset, row.forks ? 3571.0 + 715.3 : 3571.0) << name;
    }
}

TEST(SpawnFork, TheForkStartsAtThePointWithTheNextOffsetAndTheParentsTarget) {
    ForkFixture f;
    f.parent.depth = 3;
    f.Spawn(-0.5f);
    ASSERT_EQ(f.count(), 2);
    const BoltSeed& fork = f.last();
    EXPECT_EQ(fork.depth, 4);
    // The fork takes the offset as it stood before the call; the state then moves on for the fork
    // after it.
    EXPECT_EQ(fork.noiseOffset, 3571.0);
    EXPECT_EQ(fork.x, 41.0f);
    EXPECT_EQ(fork.y, 52.0f);
    EXPECT_EQ(fork.targetX, 150.0f);
    EXPECT_EQ(fork.targetY, 160.0f);
    EXPECT_EQ(fork.strength, 0.5 * 0.8);
    EXPECT_FALSE(f.stop);
}

TEST(SpawnFork, BreakingForksHead400PixelsPastTheControlPointAlongTheHeading) {
    ForkFixture f;
    f.host.settings->lightningType = LightningBreaking;
    f.Spawn(-0.5f);
    ASSERT_EQ(f.count(), 2);
    // The heading has unit length, so the target lies 400 pixels from the control point: (100 +
    // 240, 200 + 320) = (340, 520).
    EXPECT_EQ(f.last().targetX, 100.0f + 0.6f * 400.0f);
    EXPECT_EQ(f.last().targetY, 200.0f + 0.8f * 400.0f);
    EXPECT_EQ(f.parent.targetX, 150.0f) << "the parent keeps its target";
}

TEST(SpawnFork, NoiseOffsetsStepBy715Point3AndWrapPast40000) {
    ForkFixture f;
    f.state.nextForkOffset = 39500.0;
    f.Spawn(-0.5f);
    EXPECT_EQ(f.last().noiseOffset, 39500.0);
    // The wrap subtracts 40000 and keeps the remainder: 40215.3 becomes about 215.3, not 0.
    EXPECT_EQ(f.state.nextForkOffset, (39500.0 + 715.3) - 40000.0);

    // Landing on 40000.0 exactly is not past it.
    ForkFixture exact;
    exact.state.nextForkOffset = 40000.0 - 715.3;
    // Makes sure the sum lands exactly on 40000.0 in double; with a rounding error the boundary
    // case would prove nothing.
    ASSERT_EQ(exact.state.nextForkOffset + 715.3, 40000.0);
    exact.Spawn(-0.5f);
    EXPECT_EQ(exact.state.nextForkOffset, 40000.0);
}

TEST(SpawnFork, TheForkFactorFollowsOneLinearNoiseSampleClampedToZeroAndOne) {
    struct Row {
        float strength;
        float variation;
    };
    const Row rows[] = {{0.5f, 0.0f}, {0.7f, 0.2f}, {0.5f, 0.9f}, {1.5f, 0.0f}, {0.95f, 0.5f}};
    for (const Row& row : rows) {
        ForkFixture f;
        f.host.settings->forkStrength = row.strength;
        f.host.settings->forkVariation = row.variation;
        f.host.settings->coreDrain = 0.0f;
        f.Spawn(-0.5f);
        // One bilinear sample at the fork point's own coordinates: no offset, no scale.
        const double n = SampleLinear(f.host.settings->noise, 41.0, 52.0);
        // The sum is formed in double but rounded to float before the clamp, so strength 0.7
        // without noise would act as the float nearest to 0.7. Leaving out the rounding would
        // break the exact comparison below.
        const float g =
            static_cast<float>(static_cast<double>(row.strength) + n * static_cast<double>(row.variation));
        const double k = g <= 0.0f ? 0.0 : (g >= 1.0f ? 1.0 : static_cast<double>(g));
        ASSERT_EQ(f.count(), 2) << row.strength << " " << row.variation;
        EXPECT_EQ(f.last().strength, k * 0.8) << row.strength << " " << row.variation;
        EXPECT_LE(f.last().strength, 0.8) << "never stronger than the parent";
    }
}

// The drain is a share of the fork's strength, so a fork of strength 0 costs the parent nothing.
// It still uses up an offset and restarts the spacing.
TEST(SpawnFork, ZeroStrengthForksAreNotQueuedAndDrainNothing) {
    ForkFixture f;
    f.host.settings->forkStrength = 0.0f;
    f.host.settings->forkVariation = 0.0f;
    f.Spawn(-0.5f);
    EXPECT_EQ(f.count(), 1);
    EXPECT_EQ(f.parent.strength, 0.8);
    EXPECT_EQ(f.state.stepsSinceFork, 0.0f) << "the spacing restarts all the same";
    EXPECT_EQ(f.state.nextForkOffset, 3571.0 + 715.3);
}

// The fork takes 1.0 x 0.8 and the drain removes the same 0.8 from the parent. The fork is queued
// even though the parent stops.
TEST(SpawnFork, AFullDrainEndsTheParentAfterThisStep) {
    ForkFixture f;
    f.host.settings->forkStrength = 1.0f;
    f.host.settings->coreDrain = 1.0f;
    f.Spawn(-0.5f);
    EXPECT_EQ(f.count(), 2);
    EXPECT_EQ(f.last().strength, 0.8);
    EXPECT_EQ(f.parent.strength, 0.0);
    EXPECT_TRUE(f.stop);
}

TEST(SpawnFork, WeakForksAndForksBeyondTheHundredthSeedAreDroppedButStillDrain) {
    {
        ForkFixture f;  // 0.012 x 0.7 = 0.0084: too weak to queue
        f.parent.strength = 0.012;
        f.host.settings->forkStrength = 0.7f;
        f.Spawn(-0.5f);
        EXPECT_EQ(f.count(), 1);
        // The setting is a float, so the expected value has to start from 0.7f; the double 0.7
        // differs slightly and would fail the exact comparison. The parent ends near 0.0078.
        EXPECT_EQ(f.parent.strength, 0.012 - 0.5 * (static_cast<double>(0.7f) * 0.012));
        EXPECT_TRUE(f.stop) << "the drain took the parent below 0.01";
        EXPECT_EQ(f.state.stepsSinceFork, 0.0f);
    }
    {
        // A fork of exactly 0.01 is still too weak; a parent left at exactly
        // 0.01 carries on. 0.02 - 0.5 x 0.02 is 0.01 exactly in double.
        ForkFixture f;
        f.parent.strength = 0.02;
        f.host.settings->forkStrength = 1.0f;
        f.Spawn(-0.5f);
        ASSERT_EQ(f.count(), 2);
        EXPECT_EQ(f.last().strength, 0.02);
        EXPECT_EQ(f.parent.strength, 0.01);
        EXPECT_FALSE(f.stop);

        ForkFixture weak;
        weak.parent.strength = 0.01;
        weak.host.settings->forkStrength = 1.0f;
        weak.Spawn(-0.5f);
        EXPECT_EQ(weak.count(), 1) << "a fork of strength 0.01 is dropped";
        // The dropped fork still drains 0.5 x 0.01, which takes the parent under the limit and
        // sets stop.
        EXPECT_EQ(weak.parent.strength, 0.005);
        EXPECT_TRUE(weak.stop);
    }
    {
        ForkFixture f;
        // Slot 0 already holds the parent, so this fills the rest of the allocated block before
        // count declares every slot in use.
        for (int i = 1; i < kQueueCapacity; ++i)
            f.queue.queue.seeds[i] = f.parent;
        f.queue.queue.count = kQueueCapacity;
        f.Spawn(-0.5f);
        EXPECT_EQ(f.count(), kQueueCapacity);
        // The parent pays for a fork that found no room just as for a queued one: 0.8 - 0.2 = 0.6.
        EXPECT_EQ(f.parent.strength, 0.8 - 0.5 * 0.4);
        EXPECT_EQ(f.state.stepsSinceFork, 0.0f);
        EXPECT_EQ(f.state.nextForkOffset, 3571.0 + 715.3);
    }
}

// ---- Forks along generated bolts -------------------------------------------

// A turbulent main bolt straight down a tall layer that forks at every chance.
void Forking(BoltSettings& s) {
    s.lightningType = LightningStrike;
    s.originX = 100.0f;
    s.originY = 0.0f;
    s.controlX = 100.0f;
    s.controlY = 590.0f;
    s.layerHeight = 600.0f;
    s.turbulence = 100.0f;
    // At a threshold of 1 any c below 1 passes, which leaves the spacing to decide where forks
    // come.
    s.forkThreshold = 1.0f;
    s.minForkDistance = 64.0f;
    s.forkStrength = 0.7f;
    s.forkVariation = 0.0f;
    // Without drain the forks take no strength from the main bolt, so it can run on and fork
    // repeatedly. Tests that need the drain set it after this call.
    s.coreDrain = 0.0f;
}

TEST(GenerateBolt, TheFirstForkComesAtStep66ThenEvery65Steps) {
    BoltTestHost host(200, 600);
    Forking(*host.settings);
    OwnedQueue queue(MainSeed(100.0f, 0.0f, 100.0f, 590.0f));
    const Generated g = Generate(queue.queue.seeds[0], queue.queue, *host.settings);
    // Point 131 is read below, so the bolt must reach that far; ASSERT stops the test before an
    // index past the end.
    ASSERT_GE(g.extent, 200);
    ASSERT_GE(queue.queue.count, 3);
    // The count must exceed 64, so forks lie 65 steps apart: 66 + 65 = 131.
    const int32_t steps[] = {66, 131};
    // A bolt's first fork gets the bolt's own offset plus 373.7, and each later one 715.3 more.
    const double offsets[] = {kMainNoiseOffset + 373.7, kMainNoiseOffset + 373.7 + 715.3};
    for (int k = 0; k < 2; ++k) {
        // Slot 0 is the main seed, so the forks start at slot 1.
        const BoltSeed& fork = queue.queue.seeds[1 + k];
        EXPECT_EQ(fork.x, g.points[steps[k]].x) << "fork " << k;
        EXPECT_EQ(fork.y, g.points[steps[k]].y) << "fork " << k;
        EXPECT_EQ(fork.depth, 1);
        EXPECT_EQ(fork.noiseOffset, offsets[k]) << "fork " << k;
        EXPECT_EQ(fork.strength, static_cast<double>(0.7f) * 1.0);
    }
    // The same offsets as plain decimals. The sums carry rounding errors, so this comparison
    // allows a few units in the last place.
    EXPECT_DOUBLE_EQ(queue.queue.seeds[1].noiseOffset, 3571.0);
    EXPECT_DOUBLE_EQ(queue.queue.seeds[2].noiseOffset, 4286.3);
}

TEST(GenerateBolt, AFullCoreDrainEndsTheParentOnTheStepItForks) {
    BoltTestHost host(200, 600);
    Forking(*host.settings);
    host.settings->forkStrength = 1.0f;
    host.settings->coreDrain = 1.0f;
    OwnedQueue queue(MainSeed(100.0f, 0.0f, 100.0f, 590.0f));
    const Generated g = Generate(queue.queue.seeds[0], queue.queue, *host.settings);
    // The step that forks is still part of the bolt, so the fork point is its last point.
    EXPECT_EQ(g.extent, 66);
    ASSERT_EQ(queue.queue.count, 2);
    EXPECT_EQ(queue.queue.seeds[1].strength, 1.0);
    // Read from the working copy that Generate returns; the seed in the queue is not the one
    // drained.
    EXPECT_EQ(g.seed.strength, 0.0);
}

TEST(GenerateBolt, ForksForkInTurnFromTheirOwnOffsets) {
    BoltTestHost host(200, 600);
    Forking(*host.settings);
    // A shorter spacing than the usual 64 lets a fork reach its own first fork sooner.
    host.settings->minForkDistance = 16.0f;
    OwnedQueue queue(MainSeed(100.0f, 0.0f, 100.0f, 590.0f));
    Generate(queue.queue.seeds[0], queue.queue, *host.settings);
    ASSERT_GE(queue.queue.count, 2);
    // New seeds go on the end of the queue, so the old count is the index of the first seed this
    // fork adds.
    const int32_t before = queue.queue.count;
    const BoltSeed fork = queue.queue.seeds[1];
    Generate(fork, queue.queue, *host.settings);
    ASSERT_GT(queue.queue.count, before) << "the fork did not fork";
    const BoltSeed& grandchild = queue.queue.seeds[before];
    EXPECT_EQ(grandchild.depth, 2);
    // The offset counts from the fork's own offset, not from the main bolt's, so each generation
    // reads its noise elsewhere.
    EXPECT_EQ(grandchild.noiseOffset, fork.noiseOffset + 373.7);
    EXPECT_LE(grandchild.strength, fork.strength);
}

// Close spacing and full-strength forks without drain produce more forks than the queue can hold,
// so the limit is what stops its growth.
TEST(GenerateBolt, AnOverfullPassQueuesExactly100Seeds) {
    BoltTestHost host(200, 600);
    Forking(*host.settings);
    host.settings->minForkDistance = 8.0f;
    host.settings->forkStrength = 1.0f;
    OwnedQueue queue(MainSeed(100.0f, 0.0f, 100.0f, 590.0f));
    // Worked off as the frame driver does: count is read again after every bolt.
    int32_t generated = 0;
    // Generating a bolt can raise count, so forks of forks are worked off in the same loop. It
    // ends because the queue takes no seed past its capacity.
    for (int32_t i = 0; i < queue.queue.count; ++i) {
        queue.queue.current = i;
        Generate(queue.queue.seeds[i], queue.queue, *host.settings);
        ++generated;
        ASSERT_LE(queue.queue.count, kQueueCapacity);
    }
    EXPECT_EQ(queue.queue.count, kQueueCapacity);
    // Every queued seed is generated once, including those added while the loop was running.
    EXPECT_EQ(generated, kQueueCapacity);
}

}  // namespace
}  // namespace skyfork
