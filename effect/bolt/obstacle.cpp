#include <cstdint>

#include "base/bolt_settings.h"
#include "base/host_services.h"
#include "bolt/path.h"

namespace skyfork {

namespace {

// A 16.16 coordinate that stays a valid word: points far off the layer (or a
// host's outsized downsample factor) saturate instead of overflowing.
int32_t SaturateFixed(double value) {
    if (!(value > -2147483648.0)) return INT32_MIN;  // also NaN
    if (value >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(value);
}

int32_t Offset(int32_t word, int64_t delta) {
    return SaturateFixed(static_cast<double>(static_cast<int64_t>(word) + delta));
}

uint8_t AlphaAt(const BoltSettings& settings, int32_t x, int32_t y) {
    return SampleLayerPixel(settings.hostInput, x, y, &settings.sampleRequest).alpha;
}

}  // namespace

// The push points from the more opaque side toward the more transparent one.
Vec2f ProbeObstacle(Vec2f point, const BoltSettings& settings) {
    // The downsample factor in 16.16, then the point on the render's pixel grid.
    const int32_t s = SaturateFixed(static_cast<double>(settings.downsample) * 65536.0);
    const float scale = static_cast<float>(s);
    const float fx = point.x * scale;
    const float fy = point.y * scale;
    const int32_t x = SaturateFixed(static_cast<double>(fx));
    const int32_t y = SaturateFixed(static_cast<double>(fy));
    const int64_t d = 2 * static_cast<int64_t>(s);  // two pixels

    const int32_t above = AlphaAt(settings, x, Offset(y, -d));
    const int32_t below = AlphaAt(settings, x, Offset(y, d));
    const int32_t left = AlphaAt(settings, Offset(x, -d), y);
    const int32_t right = AlphaAt(settings, Offset(x, d), y);

    return Vec2f{static_cast<float>(left - right) * settings.alphaObstacle,
                 static_cast<float>(above - below) * settings.alphaObstacle};
}

}  // namespace skyfork
