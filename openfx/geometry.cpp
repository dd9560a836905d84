/*
 * Converts between the host's canonical coordinates or pixel grid and the effect's top-down
 * pixels, in pure functions that share no state. MakeFrame comes first: its extent and pixel
 * aspect ratio feed the position conversions and ScaledBounds. The column maps work from the
 * render scale, and EffectColumn also needs the n that DownsampleFor picked for that scale.
 */
#include "geometry.h"

#include <algorithm>
#include <cmath>

namespace skyfork::openfx {
namespace {

// Rounding outwards forgives what a product of doubles misses by.
constexpr double kGridTolerance = 1e-6;

// The range tests come before the cast, since converting an out-of-range double to int32_t is
// undefined. The negated first test also sends NaN to 0. count must be at least 1.
int32_t Clamp(double v, int32_t count) {
    if (!(v >= 0)) return 0;
    if (v >= static_cast<double>(count)) return count - 1;
    return static_cast<int32_t>(v);
}

}  // namespace

Frame MakeFrame(const CanonicalRect& extent, double pixelAspect) {
    Frame frame;
    frame.extent = extent;
    frame.pixelAspect = std::isfinite(pixelAspect) && pixelAspect > 0 ? pixelAspect : 1.0;
    frame.width =
        static_cast<int32_t>(std::lround(std::max(0.0, (extent.x2 - extent.x1) / frame.pixelAspect)));
    frame.height = static_cast<int32_t>(std::lround(std::max(0.0, extent.y2 - extent.y1)));
    return frame;
}

Pixels ToFramePixels(const Frame& frame, double canonicalX, double canonicalY) {
    return {(canonicalX - frame.extent.x1) / frame.pixelAspect, frame.extent.y2 - canonicalY};
}

double ToCanonicalX(const Frame& frame, double pixelX) {
    return frame.extent.x1 + pixelX * frame.pixelAspect;
}

double ToCanonicalY(const Frame& frame, double pixelY) {
    return frame.extent.y2 - pixelY;
}

// A scale of 0.3 gives 1 / 0.3 = 3.33, so n is 3; 0.3 * 3 = 0.9 is not 1, so it is inexact.
Downsample DownsampleFor(double renderScale, int maxDownsample) {
    if (!std::isfinite(renderScale) || renderScale <= 0) return {1, true};
    const long nearest = std::lround(1.0 / renderScale);
    const int n = static_cast<int>(std::clamp(nearest, 1L, static_cast<long>(std::max(1, maxDownsample))));
    return {n, std::fabs(renderScale * n - 1.0) < kGridTolerance};
}

PixelRect ScaledBounds(const Frame& frame, double scaleX, double scaleY) {
    const double sx = scaleX / frame.pixelAspect;
    return {static_cast<int32_t>(std::floor(frame.extent.x1 * sx + kGridTolerance)),
            static_cast<int32_t>(std::floor(frame.extent.y1 * scaleY + kGridTolerance)),
            static_cast<int32_t>(std::ceil(frame.extent.x2 * sx - kGridTolerance)),
            static_cast<int32_t>(std::ceil(frame.extent.y2 * scaleY - kGridTolerance))};
}

// At scale 0.3 with n = 3, host column 10 has its centre at 10.5 / 0.9 = 11.67 and shows column
// 11.
int32_t EffectColumn(int32_t hostX, double scale, int n, int32_t count) {
    return Clamp(std::floor((hostX + 0.5) / (scale * n)), count);
}

int32_t HostColumn(int32_t fullX, double scale, int32_t count) {
    return Clamp(std::floor((fullX + 0.5) * scale), count);
}

}  // namespace skyfork::openfx
