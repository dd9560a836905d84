// The rule by which a stamped pixel meets the pixel already in the image, one
// pixel at a time: pure integer math, any thread. The stamp kernels apply the
// same rule to four or eight pixels at once (stamps_sse2.cpp, stamps_avx2.cpp);
// the literal kernels use the plain division of stamps_scalar.cpp.
#pragma once

#include <array>
#include <cstdint>

#include "skyfork/host_api.h"

namespace skyfork {

namespace blend_detail {

// floor(2^32 / a) + 1: for every numerator below 2^32 / 255 (the blend's are at
// most 2 * 255 * 255) the product shifted right by 32 is exactly the integer
// quotient, so the division by the union alpha costs one multiplication.
constexpr std::array<uint64_t, 256> MakeReciprocals() {
    std::array<uint64_t, 256> table{};
    for (uint64_t a = 1; a < 256; ++a) {
        table[a] = (uint64_t{1} << 32) / a + 1;
    }
    return table;
}

inline constexpr std::array<uint64_t, 256> kReciprocals = MakeReciprocals();

inline uint32_t DivideExact(uint32_t numerator, uint32_t divisor) {
    return static_cast<uint32_t>((uint64_t{numerator} * kReciprocals[divisor]) >> 32);
}

inline uint8_t ClampChannel(uint32_t value) {
    return value >= 255u ? uint8_t{255} : static_cast<uint8_t>(value);
}

}  // namespace blend_detail

// Adds light on opaque ground, keeps the source's own colour on transparent
// ground, and takes the alpha-weighted mean in between.
inline HxPixel BlendPixel(HxPixel source, HxPixel destination) {
    const uint32_t sa = source.alpha;
    const uint32_t da = destination.alpha;
    if (sa == 0) {
        return destination;
    }
    if (da == 0) {
        return source;
    }
    using blend_detail::ClampChannel;
    using blend_detail::DivideExact;
    HxPixel out;
    if (da == 255u) {
        // The union is 255 and (c * 255 + x) / 255 = c + x / 255 exactly: the
        // usual case of stamps on opaque footage, without the reciprocal.
        out.alpha = 255;
        out.red = ClampChannel(destination.red + source.red * sa / 255u);
        out.green = ClampChannel(destination.green + source.green * sa / 255u);
        out.blue = ClampChannel(destination.blue + source.blue * sa / 255u);
        return out;
    }
    // Never above 255 and never below max(sa, da), so the divisor is 1..255.
    const uint32_t a = sa + da - sa * da / 255u;
    out.alpha = ClampChannel(a);
    out.red = ClampChannel(DivideExact(destination.red * da + source.red * sa, a));
    out.green = ClampChannel(DivideExact(destination.green * da + source.green * sa, a));
    out.blue = ClampChannel(DivideExact(destination.blue * da + source.blue * sa, a));
    return out;
}

}  // namespace skyfork
