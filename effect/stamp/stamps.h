// Soft discs blended into the 8-bit ARGB output image. Pixel math only: no
// host, no allocation.
#pragma once

#include "skyfork/host_api.h"

namespace skyfork {

// Parabolic falloff: peak p at the centre, 0 at the rim.
void StampCore(const RasterView& image, float x, float y, float r, float p, HxPixel color);

// Softer, more peaked falloff with a faint tail.
void StampGlow(const RasterView& image, float x, float y, float r, float p, HxPixel color);

}  // namespace skyfork
