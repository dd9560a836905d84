// Turns one queued seed into core and glow stamps along its path. Called by
// RenderFrame once per seed, in queue order, on the render command's thread.
#pragma once

#include "bolt/seed.h"
#include "skyfork/host_api.h"

namespace skyfork {

struct BoltSettings;

// Paints the seed at queue.current; 0, or the cancel code of PollAbort.
HxErr PaintBolt(BoltQueue& queue, const BoltSettings& settings);

}  // namespace skyfork
