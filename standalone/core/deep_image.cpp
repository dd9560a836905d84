/*
 * Converts between 8-bit images, stored alpha first, and 16-bit images, stored alpha last, and
 * merges an 8-bit render with its 16-bit plate. CompositeDeep compares each rendered pixel with
 * the plate reduced to 8 bits, so that wherever the two agree the plate's full precision survives.
 * When there is nothing to composite it falls back to WidenArgb.
 */
#include "skyfork/standalone/deep_image.h"

#include <algorithm>
#include <string>

#include "skyfork/standalone/errors.h"

namespace skyfork::standalone {

Image ReduceToArgb(const DeepImage& image) {
    Image out = Image::Transparent(image.width, image.height);
    const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    // Transparent has already refused negative sides, so the product above is a real pixel count.
    // This check keeps the loop inside rgba.
    if (image.rgba.size() != pixels * 4) throw HostError("a 16-bit image holds the wrong number of values");
    for (size_t i = 0; i < pixels; ++i) {
        const uint16_t* from = &image.rgba[i * 4];
        uint8_t* to = &out.argb[i * 4];
        to[0] = Reduce16(from[3]);
        to[1] = Reduce16(from[0]);
        to[2] = Reduce16(from[1]);
        to[3] = Reduce16(from[2]);
    }
    return out;
}

DeepImage WidenArgb(const Image& image) {
    DeepImage out;
    out.width = image.width;
    out.height = image.height;
    const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    out.rgba.resize(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* from = &image.argb[i * 4];
        uint16_t* to = &out.rgba[i * 4];
        // Multiplying by 257 repeats the byte in both halves, so the ends of the range map
        // exactly: 0 stays 0, 128 becomes 32896 and 255 becomes 65535.
        to[0] = static_cast<uint16_t>(from[1] * 257);
        to[1] = static_cast<uint16_t>(from[2] * 257);
        to[2] = static_cast<uint16_t>(from[3] * 257);
        to[3] = static_cast<uint16_t>(from[0] * 257);
    }
    return out;
}

DeepImage CompositeDeep(const DeepImage& plate, const Image& rendered, int n, bool composited) {
    // The divisions round up, so a plate 1921 wide at n = 2 needs a render 961 wide. The last
    // sample then falls on column 1920, still inside the plate.
    if (n < 1 || (plate.width + n - 1) / n != rendered.width ||
        (plate.height + n - 1) / n != rendered.height ||
        rendered.argb.size() !=
            static_cast<size_t>(rendered.width) * static_cast<size_t>(rendered.height) * 4 ||
        plate.rgba.size() != static_cast<size_t>(plate.width) * static_cast<size_t>(plate.height) * 4)
        throw HostError("the 16-bit plate is " + std::to_string(plate.width) + "x" +
                        std::to_string(plate.height) + " and does not fit the rendered frame " +
                        std::to_string(rendered.width) + "x" + std::to_string(rendered.height));
    if (!composited) return WidenArgb(rendered);
    DeepImage out;
    out.width = rendered.width;
    out.height = rendered.height;
    out.rgba.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4);
    for (int32_t y = 0; y < out.height; ++y) {
        for (int32_t x = 0; x < out.width; ++x) {
            // Takes the top left pixel of each n x n block, the same one Downsample keeps, so
            // plate and render are compared at the same spot.
            const uint16_t* deep = plate.pixel(x * n, y * n);
            const uint8_t* e = rendered.pixel(x, y);  // A R G B
            uint16_t* o = out.pixel(x, y);            // R G B A
            const uint8_t reduced[4] = {Reduce16(deep[3]), Reduce16(deep[0]), Reduce16(deep[1]),
                                        Reduce16(deep[2])};
            if (std::equal(e, e + 4, reduced)) {
                std::copy(deep, deep + 4, o);  // untouched: the plate's own bits
                continue;
            }
            // If either side is not fully opaque, the render's four channels are widened as they
            // are and the plate's finer bits are dropped.
            if (reduced[0] != 255 || e[0] != 255) {
                for (int c = 0; c < 3; ++c)
                    o[c] = static_cast<uint16_t>(e[c + 1] * 257);
                o[3] = static_cast<uint16_t>(e[0] * 257);
                continue;
            }
            // Opaque: the bolts add light, channel by channel.
            for (int c = 0; c < 3; ++c) {
                // The 8-bit gain is added on top of the 16-bit value: with deep 25800, was 100 and
                // lit 110, the result is 25800 + 2570 = 28370. A channel at 255 goes to full
                // scale, and one that got darker takes the rendered value.
                const int lit = e[c + 1], was = reduced[c + 1];
                if (lit == was)
                    o[c] = deep[c];
                else if (lit == 255 || lit < was)
                    o[c] = static_cast<uint16_t>(lit * 257);
                else
                    o[c] = static_cast<uint16_t>(std::min(65535, deep[c] + (lit - was) * 257));
            }
            o[3] = deep[3];
        }
    }
    return out;
}

}  // namespace skyfork::standalone
