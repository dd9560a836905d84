// Host images in and out of the effect's ARGB. OpenFX hands 8-bit or float
// RGBA, rows bottom-up, on a grid at the render scale; the effect takes 8-bit
// straight-alpha ARGB, rows top-down, at full resolution. Each row goes
// across in runs of pixels that lie side by side on both sides (one run per
// row at full scale), reordered in the same pass. Floats are converted at
// these edges only (the effect itself is 8-bit): in, clamped to 0..1 and
// rounded to the nearest of 256 levels; out, level / 255.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry.h"
#include "skyfork/standalone/pixels.h"

namespace skyfork::openfx {

enum class Depth { Byte, Float };

// One host image: pixel (x, y) of bounds lies at
// data + (y - bounds.y1) * rowBytes + (x - bounds.x1) * pixel size.
// rowBytes may be negative (a host whose memory runs top-down).
struct HostImage {
    void* data = nullptr;
    PixelRect bounds;
    ptrdiff_t rowBytes = 0;
    Depth depth = Depth::Byte;
    bool premultiplied = false;  // colour already multiplied by alpha
};

// Where the frame lies on the host's grid, and at what scale.
struct Grid {
    PixelRect bounds;  // ScaledBounds of the frame
    double scaleX = 1, scaleY = 1;
};

// The full-resolution layer the effect reads (frame.width x frame.height, in
// the effect's ARGB), each pixel taken from the source pixel under it on the
// grid; pixels the source does not cover are transparent. Premultiplied
// sources are divided out.
void ReadLayer(const HostImage& source, const Frame& frame, const Grid& grid, standalone::RgbaImage& layer);

// Writes the window (a rectangle on the grid) of dest from the effect's
// output (ARGB) rendered at downsample n: pixel for pixel when the scale is 1/n,
// the nearest pixel otherwise. The window is clipped to dest's bounds; what
// lies outside the frame is transparent. Straight alpha.
void WriteWindow(const standalone::ConstRgbaView& rendered, int n, const Grid& grid, const PixelRect& window,
                 const HostImage& dest);

// The float to 8-bit rule of the edges, for the tests to state their inputs.
uint8_t FloatToByte(float v);

}  // namespace skyfork::openfx
