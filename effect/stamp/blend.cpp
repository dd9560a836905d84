/*
 * Merges one stamp pixel with the pixel beneath it in integers; if either is fully transparent,
 * the other is returned unchanged.
 */
#include "stamp/blend.h"

#include <cstdint>

namespace skyfork {

namespace {

uint8_t Clamp(int32_t v) {
    return static_cast<uint8_t>(v >= 255 ? 255 : (v <= 0 ? 0 : v));
}

}  // namespace

HxPixel BlendPixel(HxPixel source, HxPixel destination) {
    const int32_t sa = source.alpha;
    const int32_t da = destination.alpha;
    if (sa == 0) {
        return destination;
    }
    if (da == 0) {
        return source;
    }
    // Both alphas are at least 1 here, so a is never zero as a divisor.
    const int32_t a = sa + da - sa * da / 255;
    HxPixel out;
    out.alpha = Clamp(a);
    // The weights can add up to more than a, hence the clamp.
    out.red = Clamp((destination.red * da + source.red * sa) / a);
    out.green = Clamp((destination.green * da + source.green * sa) / a);
    out.blue = Clamp((destination.blue * da + source.blue * sa) / a);
    return out;
}

}  // namespace skyfork
