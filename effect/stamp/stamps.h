// Soft discs blended into the 8-bit ARGB output image. Pixel math only: no
// host, no allocation.
#pragma once

#include <cstdint>

#include "skyfork/host_api.h"

namespace skyfork {

// Parabolic falloff: peak p at the centre, 0 at the rim.
void StampCore(const RasterView& image, float x, float y, float r, float p, HxPixel color);

// Softer, more peaked falloff with a faint tail.
void StampGlow(const RasterView& image, float x, float y, float r, float p, HxPixel color);

// The same stamps touching only rows firstRow .. lastRow: an image painted in
// bands, each band receiving the same stamps in the same order, ends up with
// the pixels of the whole stamps. Bands may be painted on different threads.
void StampCoreRows(const RasterView& image, int32_t firstRow, int32_t lastRow, float x, float y, float r,
                   float p, HxPixel color);
void StampGlowRows(const RasterView& image, int32_t firstRow, int32_t lastRow, float x, float y, float r,
                   float p, HxPixel color);

}  // namespace skyfork
