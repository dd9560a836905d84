// The fork step of a steered bolt. Called by GenerateBolt on the render
// command's thread; appends to the pass's queue, never grows it.
#pragma once

#include "base/vec2.h"
#include "bolt/seed.h"

namespace skyfork {

struct BoltSettings;

// Per-bolt fork state held by GenerateBolt.
struct ForkState {
    float stepsSinceFork;
    double nextForkOffset;
};

// May append a fork to the queue and drain the parent; sets stop when the
// parent's strength falls below 0.01.
void SpawnFork(float c, Vec2f heading, Vec2f point, double s, BoltSeed& seed, BoltQueue& queue,
               const BoltSettings& settings, ForkState& state, bool& stop);

}  // namespace skyfork
