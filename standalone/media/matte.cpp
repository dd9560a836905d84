/*
 * Turns a matte picture into an obstacle image whose alpha holds the matte's values, taken from
 * its alpha or its luma. ChannelOf settles Auto by looking at the pixels, and should run before
 * MatteObstacle.
 */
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

// Pixels are four bytes with alpha first. The scan stops at the first alpha below 255; an empty
// image counts as opaque.
bool HasTransparency(const Image& image) {
    for (size_t i = 0; i < image.argb.size(); i += 4)
        if (image.argb[i] != 255) return true;
    return false;
}

Image MatteObstacle(const Image& matte, MatteChannel channel) {
    Image obstacle = Image::Transparent(matte.width, matte.height);
    uint8_t* out = obstacle.argb.data();
    const uint8_t* in = matte.argb.data();
    const size_t bytes = matte.argb.size();
    // The matte's own alpha is ignored here. Adding 32768 rounds to nearest: pure red gives
    // 3585683 >> 16 = 54.
    if (channel == MatteChannel::Luma) {
        // 0.2126, 0.7152, 0.0722 in 1/65536ths: weights that sum to exactly 65536, so white stays 255.
        for (size_t i = 0; i < bytes; i += 4)
            out[i] = static_cast<uint8_t>(
                (13933u * in[i + 1] + 46871u * in[i + 2] + 4732u * in[i + 3] + 32768u) >> 16);
    } else {
        // Auto would also land here and be treated as alpha.
        for (size_t i = 0; i < bytes; i += 4)
            out[i] = in[i];
    }
    return obstacle;
}

MatteChannel ChannelOf(const Image& matte, MatteChannel requested) {
    if (requested != MatteChannel::Auto) return requested;
    return HasTransparency(matte) ? MatteChannel::Alpha : MatteChannel::Luma;
}

}  // namespace skyfork::standalone
