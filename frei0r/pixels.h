// Frame conversion between frei0r's RGBA8888 (bytes R, G, B, A in memory
// order, straight alpha) and the standalone host's images (bytes A, R, G, B).
#pragma once

#include <cstdint>

#include "skyfork/standalone/image.h"

namespace skyfork::frei0r {

// frame holds image.width * image.height pixels; image keeps its size.
void RgbaToImage(const uint32_t* frame, standalone::Image& image);
void ImageToRgba(const standalone::Image& image, uint32_t* frame);

}  // namespace skyfork::frei0r
