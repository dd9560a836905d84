// SampleLayerPixel's rule, shared by every host of ours so that all sample alike.
#include "skyfork/standalone/services.h"

namespace skyfork::standalone {
namespace {

// Channels are 64 bits wide so that Blend can multiply by two 16-bit fractions without overflow.
struct Neighbour {
    uint64_t a = 0, r = 0, g = 0, b = 0;
};

// A position outside the layer reads as transparent, so samples fade out across the layer's edge.
Neighbour At(const RasterView& layer, int64_t x, int64_t y) {
    if (layer.data == nullptr || x < 0 || y < 0 || x >= layer.width || y >= layer.height) return {};
    const uint8_t* p = layer.data + y * static_cast<int64_t>(layer.rowBytes) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// The four weights add up to 2^32, and the added 2^31 rounds to nearest. Halfway between 0 and 255
// (fx 32768, fy 0) the sum is 127.5 + 0.5 in units of 2^32, giving 128.
uint8_t Blend(uint64_t p00, uint64_t p10, uint64_t p01, uint64_t p11, uint64_t fx, uint64_t fy) {
    const uint64_t one = 65536;
    uint64_t sum = p00 * (one - fx) * (one - fy) + p10 * fx * (one - fy) + p01 * (one - fx) * fy +
                   p11 * fx * fy + (static_cast<uint64_t>(1) << 31);
    return static_cast<uint8_t>(sum >> 32);
}

}  // namespace

HxPixel SampleBilinear(const RasterView& layer, HxFixed x, HxFixed y) {
    // Arithmetic shift: floor division by 65536, negative positions included.
    const int64_t ix = static_cast<int64_t>(x) >> 16;
    const int64_t iy = static_cast<int64_t>(y) >> 16;
    // The fraction counts up from the floor, also below zero: -0.25 is -16384, which gives ix -1
    // and fx 49152, that is -1 + 0.75.
    const uint64_t fx = static_cast<uint32_t>(x) & 0xFFFFu;
    const uint64_t fy = static_cast<uint32_t>(y) & 0xFFFFu;
    const Neighbour p00 = At(layer, ix, iy), p10 = At(layer, ix + 1, iy);
    const Neighbour p01 = At(layer, ix, iy + 1), p11 = At(layer, ix + 1, iy + 1);
    HxPixel out;
    out.alpha = Blend(p00.a, p10.a, p01.a, p11.a, fx, fy);
    out.red = Blend(p00.r, p10.r, p01.r, p11.r, fx, fy);
    out.green = Blend(p00.g, p10.g, p01.g, p11.g, fx, fy);
    out.blue = Blend(p00.b, p10.b, p01.b, p11.b, fx, fy);
    return out;
}

}  // namespace skyfork::standalone
