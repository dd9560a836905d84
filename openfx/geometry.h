// Where OpenFX's coordinates meet the effect's. OpenFX measures in canonical
// coordinates (full-resolution pixels stretched by the pixel aspect ratio, y
// upwards from the bottom) and hands images on a pixel grid scaled by the
// render scale, rows bottom-up. The effect works on full-resolution pixels,
// y downwards from the top, rendered at 1/N. Every conversion between the two
// is in this file, and each value passes through it once. Pure functions.
#pragma once

#include <cstdint>

namespace skyfork::openfx {

// A rectangle in canonical coordinates: x1 <= x < x2, y1 <= y < y2.
struct CanonicalRect {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
// A rectangle on a host pixel grid, rows numbered upwards as OpenFX does.
struct PixelRect {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t width() const { return x2 - x1; }
    int32_t height() const { return y2 - y1; }
};

// The layer the effect paints into: its extent in canonical coordinates,
// the pixel aspect ratio, and the full-resolution size that follows.
struct Frame {
    CanonicalRect extent;
    double pixelAspect = 1;
    int32_t width = 0;  // full-resolution pixels
    int32_t height = 0;
};
// Frame for an extent and pixel aspect ratio (a ratio that is not a positive
// finite number counts as 1). The size is rounded to whole pixels.
Frame MakeFrame(const CanonicalRect& extent, double pixelAspect);

// A canonical position as full-resolution pixels of the frame, y from the top.
struct Pixels {
    double x = 0, y = 0;
};
Pixels ToFramePixels(const Frame& frame, double canonicalX, double canonicalY);
double ToCanonicalX(const Frame& frame, double pixelX);
double ToCanonicalY(const Frame& frame, double pixelY);

// The effect's downsample for an OpenFX render scale: N for a scale of 1/N
// (exact), the nearest N from 1 to maxDownsample otherwise. A scale that is
// not a positive finite number counts as 1.
struct Downsample {
    int n = 1;
    bool exact = true;  // the host's grid is the effect's grid
};
Downsample DownsampleFor(double renderScale, int maxDownsample);

// The frame's extent on the host's pixel grid at a render scale: canonical x
// divided by the pixel aspect ratio, both times the scale, rounded outwards
// (a hair of tolerance, so that 719.9999999 is 720).
PixelRect ScaledBounds(const Frame& frame, double scaleX, double scaleY);

// Nearest-pixel maps between a host grid at a render scale and the effect's
// pixels, by pixel centres: exact (the identity up to the flip) when the
// scale is 1/N, nearest otherwise. Indices are clamped to 0..count-1.
//
// Column of the effect's image (count columns, at downsample n) that shows
// host column hostX (relative to the grid's left edge).
int32_t EffectColumn(int32_t hostX, double scale, int n, int32_t count);
// Host column (relative) whose pixel the effect sees at full-resolution column fullX.
int32_t HostColumn(int32_t fullX, double scale, int32_t count);
// Row numbers run from the top in the effect and from the bottom on the
// host's grid; these two convert between a host row relative to the grid's
// bottom edge and an effect row from the top, for a grid `rows` high.
inline int32_t FlipRow(int32_t row, int32_t rows) {
    return rows - 1 - row;
}

}  // namespace skyfork::openfx
