// The Python module's bounds, in one place: what a script's sizes, frames,
// factors and counts may be. Most are the host library's own, named here as
// the module applies them; a value past one raises ValueError naming the
// argument and the limit, never "Unable to cast" or a wrapped-around C int.
#pragma once

#include <cstdint>

#include "skyfork/standalone/frames.h"
#include "skyfork/standalone/image.h"
#include "skyfork/standalone/job.h"
#include "skyfork/standalone/motion_blur.h"
#include "skyfork/standalone/values.h"

namespace skyfork::python {

// A frame's or layer's width and height in pixels (size=, layers, out=).
using standalone::kMaxImageSide;
// downsample=: renders at 1/1 to 1/8 of the full size.
using standalone::kMaxDownsample;
// The frames of render_sequence and track: what the command's --frames takes.
using standalone::kMaxFrame;
// render_sequence's jobs=: frames rendered at once.
using standalone::kMaxJobs;
// motion_blur=: renders averaged into one frame.
using standalone::kMaxMotionSamples;

// The frame an Effect renders or keys (render(frame=), key()): any the
// effect's own frame count reaches, so the limit is C's int.
constexpr int kMaxEffectFrame = INT32_MAX;

}  // namespace skyfork::python
