/*
 * Moves alpha from the last byte of each pixel to the first, and back, without scaling any value.
 * Working on bytes and not on whole uint32_t values keeps the order the same on little- and
 * big-endian machines.
 */
#include "pixels.h"

#include <cstddef>

namespace skyfork::frei0r {

void RgbaToImage(const uint32_t* frame, standalone::Image& image) {
    const uint8_t* src = reinterpret_cast<const uint8_t*>(frame);
    uint8_t* dst = image.argb.data();
    // Both factors are widened first, so the product is not computed in a narrower type.
    size_t count = size_t(image.width) * size_t(image.height);
    for (size_t i = 0; i < count; ++i, src += 4, dst += 4) {
        dst[0] = src[3];
        dst[1] = src[0];
        dst[2] = src[1];
        dst[3] = src[2];
    }
}

void ImageToRgba(const standalone::Image& image, uint32_t* frame) {
    const uint8_t* src = image.argb.data();
    uint8_t* dst = reinterpret_cast<uint8_t*>(frame);
    size_t count = size_t(image.width) * size_t(image.height);
    for (size_t i = 0; i < count; ++i, src += 4, dst += 4) {
        dst[0] = src[1];
        dst[1] = src[2];
        dst[2] = src[3];
        dst[3] = src[0];
    }
}

}  // namespace skyfork::frei0r
