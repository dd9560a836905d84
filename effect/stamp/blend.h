// The rule by which a stamped pixel meets the pixel already in the image, one
// pixel at a time: pure integer math, any thread. The literal stamp kernels
// call it per pixel; the vector kernel (stamp_kernel.inc) applies the same
// rule to four or eight pixels at once and is tested against it.
#pragma once

#include "skyfork/host_api.h"

namespace skyfork {

// Adds light on opaque ground, keeps the source's own colour on transparent
// ground, and takes the alpha-weighted mean in between.
HxPixel BlendPixel(HxPixel source, HxPixel destination);

}  // namespace skyfork
