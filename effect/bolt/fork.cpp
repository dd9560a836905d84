/*
 * Decides after a steered step whether the bolt branches, and queues the branch as a new seed. The
 * fork starts as a copy of the parent's seed, then gets its own depth, noise offset, start and
 * strength, and the parent pays for it through the core drain.
 */
#include "bolt/fork.h"

#include "base/bolt_settings.h"
#include "base/lightning_types.h"

#include "noise/turbulence.h"

namespace skyfork {

namespace {

constexpr double kForkOffsetStep = 715.3;
constexpr double kForkOffsetWrap = 40000.0;
constexpr double kLeastStrength = 0.01;
constexpr float kBreakingReach = 400.0f;  // pixels past the control point

// The fork factor from one bilinear noise sample at the fork point: 0 to 1.
double ForkFactor(Vec2f point, const BoltSettings& settings) {
    const double n = SampleLinear(settings.noise, static_cast<double>(point.x), static_cast<double>(point.y));
    const float g = static_cast<float>(static_cast<double>(settings.forkStrength) +
                                       n * static_cast<double>(settings.forkVariation));
    if (g <= 0.0f) return 0.0;
    if (g >= 1.0f) return 1.0;
    return static_cast<double>(g);
}

}  // namespace

void SpawnFork(float c, Vec2f heading, Vec2f point, double s, BoltSeed& seed, BoltQueue& queue,
               const BoltSettings& settings, ForkState& state, bool& stop) {
    // The generator passes c as the cosine between aim and new heading, so only a sharp enough
    // turn forks. The step counter is raised after this call, so even a minimum distance of 0
    // rules out the first steered step.
    if (!(state.stepsSinceFork > settings.minForkDistance && settings.forkThreshold > c)) {
        return;
    }

    BoltSeed f = seed;
    f.depth = seed.depth + 1;
    f.noiseOffset = state.nextForkOffset;
    state.nextForkOffset = state.nextForkOffset + kForkOffsetStep;
    // Wraps by subtraction: 39800 becomes 40515.3, then 515.3.
    if (state.nextForkOffset > kForkOffsetWrap) {
        state.nextForkOffset = state.nextForkOffset - kForkOffsetWrap;
    }
    f.x = point.x;
    f.y = point.y;
    // With s = 0.8 and a factor of 0.5 the fork gets 0.4; a core drain of 0.5 then leaves the
    // parent 0.6.
    f.strength = ForkFactor(point, settings) * s;
    // Other types keep the parent's target from the copy, including one moved by a bounce.
    if (BoltTypeOf(settings.lightningType).forkTarget == ForkTarget::PastControl) {
        f.targetX = settings.controlX + heading.x * kBreakingReach;
        f.targetY = settings.controlY + heading.y * kBreakingReach;
    }

    // The parent is drained even when the fork is dropped below.
    seed.strength = s - static_cast<double>(settings.coreDrain) * f.strength;
    if (seed.strength < kLeastStrength) {
        stop = true;
    }

    if (f.strength > kLeastStrength && queue.count < kQueueCapacity) {
        queue.seeds[queue.count] = f;
        queue.count = queue.count + 1;
    }
    state.stepsSinceFork = 0.0f;
}

}  // namespace skyfork
