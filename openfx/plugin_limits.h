// The OpenFX plug-in's bounds, in one place: what a host's frames, render
// scales and threads may be. They are the host library's own limits, named
// here as the plug-in applies them, so that one table says what it takes. A
// frame past one fails with the limit in the host's persistent message; a
// render scale or thread count past one is brought within it. A parameter's
// value is refused by the value model (its range in the message) and the
// last good value kept.
#pragma once

#include "skyfork/standalone/image.h"
#include "skyfork/standalone/job.h"
#include "skyfork/standalone/values.h"

namespace skyfork::openfx {

// A frame's width and height in pixels, at full scale: a larger one fails.
using standalone::kMaxImageSide;
// The coarsest render a render scale gets (1/8): a smaller scale is filled
// from the 1/8 render.
using standalone::kMaxDownsample;
// Threads a frame is spread over, whatever the host offers.
using standalone::kMaxThreads;

}  // namespace skyfork::openfx
