// OpenEXR stills and sequences, as compositors write them: scene-linear
// RGBA in half or float channels, read and written through Debian's OpenEXR
// library with their own type kept, so that a value the bolt does not touch
// leaves the file as it came in, bit for bit. The effect paints in 8 bits on
// the plate clamped to 0-1; its light is laid back in floating point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "skyfork/standalone/deep_image.h"
#include "skyfork/standalone/image.h"

namespace skyfork::standalone {

struct ExrImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<float> rgba;  // width * height * 4: R G B A, straight alpha
    bool half = true;         // stored as half (16-bit) floats; else 32-bit
};

// Reads the R, G, B and A channels (Y alone as grey; a missing alpha is 1)
// of the file's data window. Throws HostError naming the file.
ExrImage ReadExr(const std::string& path);
// The image as an EXR file in memory (ZIP compressed, lossless), its
// channels of the image's own type. Throws HostError.
std::vector<uint8_t> EncodeExr(const ExrImage& image);

// The plate the effect paints on: each channel clamped to 0-1 and rounded
// to 8 bits (NaN as 0).
Image ExrToArgb(const ExrImage& image);
// 16-bit integer pixels as EXR values (v / 65535), stored as half.
ExrImage ExrFromDeep(const DeepImage& image);
// EXR values clamped to 0-1 at 16 bits, for outputs that hold integers.
DeepImage DeepFromExr(const ExrImage& image);

// The render (at downsample n, over ExrToArgb(plate), or over a transparent
// layer when composited is false) laid back on the plate, as CompositeDeep
// does at 16 bits: an untouched pixel keeps the plate's values, a lit
// opaque channel gains the light (render - rounded) / 255, or is at least
// 1.0 when lit to white, a pixel that is not opaque takes the render.
ExrImage CompositeExr(const ExrImage& plate, const Image& rendered, int n, bool composited);

}  // namespace skyfork::standalone
