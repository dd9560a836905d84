#include "skyfork/standalone/matte.h"

#include <cctype>
#include <string>

#include "skyfork/standalone/errors.h"

namespace skyfork::standalone {

MatteChannel ParseMatteChannel(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "auto") return MatteChannel::Auto;
    if (lower == "alpha") return MatteChannel::Alpha;
    if (lower == "luma") return MatteChannel::Luma;
    throw ValueError("unknown matte channel \"" + std::string(text) +
                     "\": use alpha, luma, or auto (alpha where the matte has transparency, else luma)");
}

bool HasTransparency(const Image& image) {
    for (size_t i = 0; i < image.argb.size(); i += 4)
        if (image.argb[i] != 255) return true;
    return false;
}

void ApplyMatte(Image& layer, const Image& matte, MatteChannel channel) {
    if (layer.width != matte.width || layer.height != matte.height)
        throw HostError("the matte is " + std::to_string(matte.width) + "x" + std::to_string(matte.height) +
                        " but the layer " + std::to_string(layer.width) + "x" + std::to_string(layer.height));
    uint8_t* out = layer.argb.data();
    const uint8_t* in = matte.argb.data();
    const size_t bytes = layer.argb.size();
    if (channel == MatteChannel::Luma) {
        // 0.2126, 0.7152, 0.0722 in 1/65536ths: weights that sum to exactly 65536, so white stays 255.
        for (size_t i = 0; i < bytes; i += 4)
            out[i] = static_cast<uint8_t>(
                (13933u * in[i + 1] + 46871u * in[i + 2] + 4732u * in[i + 3] + 32768u) >> 16);
    } else {
        for (size_t i = 0; i < bytes; i += 4)
            out[i] = in[i];
    }
}

void CompositeOverPlate(Image& frame, const Image& plate, int n) {
    if (n < 1 || (plate.width + n - 1) / n != frame.width || (plate.height + n - 1) / n != frame.height)
        throw HostError("the plate does not fit the rendered frame");
    for (int32_t y = 0; y < frame.height; ++y) {
        for (int32_t x = 0; x < frame.width; ++x) {
            uint8_t* top = frame.pixel(x, y);
            const uint8_t* under = plate.pixel(x * n, y * n);
            const uint32_t a = top[0], b = under[0];
            if (a == 255 || b == 0) continue;
            // Straight alpha over: the result's alpha and its colours weighted by it, in 255ths.
            const uint32_t below = b * (255 - a);  // the plate's share, times 255
            const uint32_t alpha255 = a * 255 + below;
            top[0] = static_cast<uint8_t>((alpha255 + 127) / 255);
            for (int c = 1; c < 4; ++c)
                top[c] =
                    static_cast<uint8_t>((top[c] * a * 255 + under[c] * below + alpha255 / 2) / alpha255);
        }
    }
}

}  // namespace skyfork::standalone
