// Footage deeper than 8 bits (10- and 12-bit ProRes, 16-bit PNG): kept at
// 16 bits a channel from decoding to writing. The effect paints in 8 bits,
// so it is given the plate reduced to 8 bits, and its light is laid back on
// the 16-bit plate: pixels the bolt leaves alone are the plate's own, bit for
// bit, and on an 8-bit plate (every channel a multiple of 257) the result is
// exactly the 8-bit frame, widened.
#pragma once

#include <cstdint>
#include <vector>

#include "skyfork/standalone/image.h"

namespace skyfork::standalone {

// 16-bit straight-alpha pixels, R G B A in that order, rows packed.
struct DeepImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint16_t> rgba;  // width * height * 4 values

    const uint16_t* pixel(int32_t x, int32_t y) const {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
    uint16_t* pixel(int32_t x, int32_t y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// A 16-bit value to 8 bits, rounded: 257 * v becomes v again.
inline uint8_t Reduce16(uint16_t v) {
    return static_cast<uint8_t>((static_cast<uint32_t>(v) * 255 + 32767) / 65535);
}

// The plate as the effect sees it: 8-bit ARGB, each channel rounded.
Image ReduceToArgb(const DeepImage& image);
// 8-bit ARGB widened to 16 bits (v * 257).
DeepImage WidenArgb(const Image& image);

// The render laid back on the deep plate. rendered is the effect's frame at
// downsample n (ceil(W/n) x ceil(H/n)) over ReduceToArgb(plate), or over a
// transparent layer when composited is false ("Composite on Original" off:
// the plate is not in the frame, which is then only widened). A pixel the
// effect left as the reduced plate keeps the plate's 16 bits; on an opaque
// pixel, each channel the bolts lit gains their light, (rendered - reduced)
// x 257, and one they lit to white is white; a pixel of a plate that is not
// opaque takes the rendered pixel, widened. Throws HostError when the
// sizes do not fit.
DeepImage CompositeDeep(const DeepImage& plate, const Image& rendered, int n, bool composited);

}  // namespace skyfork::standalone
