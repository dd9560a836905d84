/*
 * Grows one bolt point by point from its seed until it leaves the frame, arrives, fades or is
 * stopped. Each step moves along the current heading, stores the point, then derives the next
 * heading from the aim, the noise and the obstacle push, with tension pulling it back toward the
 * aim. Bounces rewrite the seed's target, and forks and decay lower its strength, so the seed is
 * working state and may come back changed.
 */
#include <algorithm>

#include "base/bolt_settings.h"
#include "base/lightning_types.h"
#include "bolt/aim.h"
#include "bolt/fork.h"
#include "bolt/path.h"
#include "noise/turbulence.h"

namespace skyfork {

namespace {

constexpr float kFrameMargin = 16.0f;    // pixels beyond the layer's edge
constexpr float kArrivalSquared = 4.0f;  // within 2 pixels of the target
constexpr double kLeastStrength = 0.01;
constexpr float kRetargetDistance = 10000.0f;
constexpr double kBounceThreshold = 0.1;  // squared length of the obstacle push

// Fixed for the whole bolt.
struct Switches {
    bool turbulent;
    bool probes;
    bool decays;
    bool steered;
};

// With neither turbulence nor probing the bolt simply follows its aim, and since forks come only
// from steered steps it then has no branches.
Switches SwitchesFor(const BoltSeed& seed, const BoltSettings& settings) {
    const bool fork = seed.depth > 0;
    Switches w{};
    w.turbulent = settings.turbulence != 0.0f;
    w.probes = settings.alphaObstacle != 0.0f && !(fork && (settings.flags & FlagMainCoreCollisionOnly) != 0);
    w.decays = !(seed.depth <= 0 && (settings.flags & FlagMainCoreNoDecay) != 0);
    w.steered = w.turbulent || w.probes;
    return w;
}

bool OutsideFrame(Vec2f p, const BoltSettings& settings) {
    return p.x < -kFrameMargin ||
           static_cast<double>(p.x) > static_cast<double>(settings.layerWidth) + 16.0 ||
           p.y < -kFrameMargin || static_cast<double>(p.y) > static_cast<double>(settings.layerHeight) + 16.0;
}

// All in float.
bool Arrived(Vec2f p, const BoltSeed& seed, const BoltSettings& settings, ArrivalRule rule) {
    switch (rule) {
        case ArrivalRule::NearTarget: {
            const float dx = p.x - seed.targetX;
            const float dy = p.y - seed.targetY;
            return dx * dx + dy * dy < kArrivalSquared;
        }
        case ArrivalRule::BeyondOuterRadius: {
            // The outer radius is measured from the origin, for forks as well.
            const float dx = p.x - settings.originX;
            const float dy = p.y - settings.originY;
            // Squared lengths are compared, so no root is needed: a control point 30 across and 40
            // down from the origin gives a limit of 2500.
            const float rx = settings.controlX - settings.originX;
            const float ry = settings.controlY - settings.originY;
            return dx * dx + dy * dy > rx * rx + ry * ry;
        }
        case ArrivalRule::None:
            break;
    }
    return false;
}

// The tension after a steered step; sets stop when a sharp turn pushes it past
// the termination threshold.
float UpdateTension(float tension, float c, const BoltSettings& settings, bool& stop) {
    // The sharper the turn, the more tension is added. From tension 1, c = 0.5 gives t = 1.05 and
    // a relaxed 0.92; c = -0.5 gives t = 1.15, doubled to 2.3.
    const float t = static_cast<float>((1.0 - static_cast<double>(c)) * 0.1 + static_cast<double>(tension));
    if (c > 0.0f) {
        const float c2 = c * c;
        const double relaxed = static_cast<double>(t) * 0.9 - static_cast<double>(c2) * 0.1;
        return std::max(0.0f, static_cast<float>(relaxed));
    }
    const float doubled = t + t;
    if (doubled > settings.terminationThreshold) {
        stop = true;
    }
    return doubled;
}

// A bouncing type: mirror the aim at the obstacle's slope, or adopt the heading as
// the new aim after a turn of more than 90 degrees. All in float.
void Bounce(Vec2f p, Vec2f a, Vec2f n, float c, Vec2f obstacle, BoltSeed& seed, Vec2f& heading,
            float& tension, const BoltSettings& settings) {
    const float o2 = obstacle.x * obstacle.x + obstacle.y * obstacle.y;
    // A strong push is settled here alone: if the aim already agrees with it, nothing changes and
    // the turn rule below is not tried.
    if (static_cast<double>(o2) > kBounceThreshold) {
        const Vec2f u = UnitVector(obstacle, settings);
        const float d = a.x * u.x + a.y * u.y;
        // A negative d means the aim runs against the push. Aim (1, 0) with u = (-1, 0) gives d =
        // -1, k = -2 and the mirrored heading (-1, 0).
        if (d < 0.0f) {
            const float k = static_cast<float>(2.0 * static_cast<double>(d));
            const Vec2f r{a.x - k * u.x, a.y - k * u.y};
            heading = r;
            // The aim is recomputed at the next step, so the new direction lasts only through the
            // target, which is put far enough away not to be reached at once.
            seed.targetX = p.x + r.x * kRetargetDistance;
            seed.targetY = p.y + r.y * kRetargetDistance;
            tension = 0.0f;
        }
        return;
    }
    if (c < 0.0f) {
        seed.targetX = p.x + n.x * kRetargetDistance;
        seed.targetY = p.y + n.y * kRetargetDistance;
        tension = 0.0f;
    }
}

}  // namespace

// No allocation here beyond AppendPoint's growth of the caller's block.
void GenerateBolt(BoltPath& path, BoltSeed& seed, BoltQueue& queue, const BoltSettings& settings) {
    const Switches w = SwitchesFor(seed, settings);
    const LightningTypeRow& type = BoltTypeOf(settings.lightningType);

    Vec2f pos{seed.x, seed.y};
    int32_t count = 0;
    bool stop = false;
    float tension = 0.0f;
    // Forks number their noise offsets from the parent's own: a bolt at 3197.3 gives its first
    // fork 3571.0 and the next 4286.3.
    ForkState fork{0.0f, seed.noiseOffset + 373.7};

    if (!AppendPoint(pos, static_cast<float>(seed.strength), count, path)) {
        stop = true;
    }

    Vec2f heading = AimDirection(pos, seed, settings);
    if (type.firstHeading == FirstHeading::Turbulence) {
        heading = UnitVector(NoiseDisplacement(pos, seed.noiseOffset, settings), settings);
    }

    for (;;) {
        // Taken before the fork step drains the seed, so the stored point and the fork share both
        // use the strength the step began with.
        const double s = seed.strength;
        pos.x = pos.x + heading.x;
        pos.y = pos.y + heading.y;
        // A refused point does not leave the loop here; the rest of the step still runs, and may
        // fork, before stop is tested.
        if (!AppendPoint(pos, static_cast<float>(s), count, path)) {
            stop = true;
        }
        // Tested after the point is stored, so the path includes the point that crossed the edge
        // or arrived.
        if (OutsideFrame(pos, settings) || Arrived(pos, seed, settings, type.arrival)) {
            break;
        }

        const Vec2f a = AimDirection(pos, seed, settings);
        if (!w.steered) {
            heading = a;
        } else {
            Vec2f push{0.0f, 0.0f};
            if (w.turbulent) {
                const Vec2f g = NoiseDisplacement(pos, seed.noiseOffset, settings);
                push = Vec2f{g.x * settings.turbulence, g.y * settings.turbulence};
            }
            Vec2f obstacle{0.0f, 0.0f};
            if (w.probes) {
                obstacle = ProbeObstacle(pos, settings);
                push = Vec2f{push.x + obstacle.x, push.y + obstacle.y};
            }
            Vec2f b{a.x + push.x, a.y + push.y};
            // Adds the aim again, weighted by tension: at tension 1 the aim counts twice against
            // the same push.
            if (tension > 0.0f) {
                b = Vec2f{a.x * tension + b.x, a.y * tension + b.y};
            }
            const Vec2f n = UnitVector(b, settings);
            // Both vectors have length 1, so c is the cosine of the turn: 1 straight on, 0 at a
            // right angle, -1 reversed.
            const float c = a.y * n.y + a.x * n.x;
            tension = UpdateTension(tension, c, settings, stop);
            heading = n;
            if (type.bounces) {
                Bounce(pos, a, n, c, obstacle, seed, heading, tension, settings);
            }
            // Must follow the bounce, so that a fork copies the new target and uses the final
            // heading.
            SpawnFork(c, heading, pos, s, seed, queue, settings, fork, stop);
            fork.stepsSinceFork = static_cast<float>(static_cast<double>(fork.stepsSinceFork) + 1.0);
        }

        if (w.decays) {
            seed.strength = seed.strength - settings.decayRate;
            if (seed.strength < kLeastStrength) {
                break;
            }
        }
        if (stop) {
            break;
        }
    }

    // Until here extent is the capacity that AppendPoint relies on, so it may change meaning only
    // after the last append. Five stored points give 4.
    path.extent = count - 1;
}

}  // namespace skyfork
