/*
 * Converts four-byte pixels between RGBA views, whose rows may be padded, and tightly packed ARGB
 * images. The two view conversions call CheckView before touching a pixel, then work row by row
 * through loops that rotate each pixel as one word. The conversions to a byte vector and in place
 * run the same loops over one contiguous block without that check, so an in-place caller must
 * supply count times 4 valid bytes.
 */
#include "skyfork/standalone/pixels.h"

#include <cstring>
#include <string>

#include "skyfork/standalone/host.h"

namespace skyfork::standalone {
namespace {

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// The effect's byte order is A R G B, front-ends hold R G B A: each 4-byte
// word rotates by a byte, which compilers vectorise.
inline void RgbaPixelsToArgb(const uint8_t* rgba, uint8_t* argb, size_t count) {
    for (size_t i = 0; i < count * 4; i += 4) {
        uint32_t word;
        // memcpy allows any alignment. The whole pixel is read before it is written, so source and
        // destination may be the same buffer.
        std::memcpy(&word, rgba + i, 4);
        // On a little-endian machine the bytes 11 22 33 44 load as 44332211, rotate to 33221144
        // and are stored as 44 11 22 33, which puts alpha first. Big-endian needs the opposite
        // rotation.
        word = kLittleEndian ? (word << 8) | (word >> 24) : (word >> 8) | (word << 24);
        std::memcpy(argb + i, &word, 4);
    }
}

inline void ArgbPixelsToRgba(const uint8_t* argb, uint8_t* rgba, size_t count) {
    for (size_t i = 0; i < count * 4; i += 4) {
        uint32_t word;
        std::memcpy(&word, argb + i, 4);
        word = kLittleEndian ? (word >> 8) | (word << 24) : (word << 8) | (word >> 24);
        std::memcpy(rgba + i, &word, 4);
    }
}

}  // namespace

void RgbaImage::Resize(int32_t w, int32_t h) {
    width = w;
    height = h;
    // The sides are widened before multiplying so that the product is not computed in 32 bits.
    // Resizing may move the pixels, so views taken earlier must be taken again.
    rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
}

RgbaView RgbaImage::view() {
    return RgbaView{rgba.data(), width, height, static_cast<ptrdiff_t>(width) * 4};
}

ConstRgbaView RgbaImage::view() const {
    return ConstRgbaView{rgba.data(), width, height, static_cast<ptrdiff_t>(width) * 4};
}

void CheckView(const ConstRgbaView& view, const char* what) {
    if (view.width < 1 || view.height < 1 || view.width > kMaxImageSide || view.height > kMaxImageSide)
        throw HostError(std::string(what) + " of " + std::to_string(view.width) + "x" +
                        std::to_string(view.height) + " pixels is outside 1 to " +
                        std::to_string(kMaxImageSide) + " per side");
    if (view.data == nullptr) throw HostError(std::string(what) + " has no pixels");
    // Width 10 needs at least 40 bytes; a stride of 48 leaves 8 bytes of padding per row. The
    // comparison is signed, so negative strides are refused.
    if (view.stride < ptrdiff_t(view.width) * 4)
        throw HostError(std::string(what) + " has rows " + std::to_string(view.stride) +
                        " bytes apart, fewer than its width times 4");
}

void RgbaToArgb(const ConstRgbaView& rgba, Image& argb) {
    CheckView(rgba, "the RGBA image");
    argb.width = rgba.width;
    argb.height = rgba.height;
    // Reshaped only after the check, so a refused view leaves the old image intact.
    argb.argb.resize(static_cast<size_t>(rgba.width) * static_cast<size_t>(rgba.height) * 4);
    for (int32_t y = 0; y < rgba.height; ++y)
        RgbaPixelsToArgb(rgba.data + static_cast<ptrdiff_t>(y) * rgba.stride, argb.pixel(0, y),
                         static_cast<size_t>(rgba.width));
}

void ArgbToRgba(const Image& argb, const RgbaView& rgba) {
    CheckView(ConstRgbaView{rgba.data, rgba.width, rgba.height, rgba.stride}, "the RGBA image");
    // The destination is borrowed memory and cannot be resized here, so its sides must already
    // match.
    if (rgba.width != argb.width || rgba.height != argb.height)
        throw HostError("the RGBA image is " + std::to_string(rgba.width) + "x" +
                        std::to_string(rgba.height) + " but the frame is " + std::to_string(argb.width) +
                        "x" + std::to_string(argb.height));
    for (int32_t y = 0; y < rgba.height; ++y)
        ArgbPixelsToRgba(argb.pixel(0, y), rgba.data + static_cast<ptrdiff_t>(y) * rgba.stride,
                         static_cast<size_t>(rgba.width));
}

std::vector<uint8_t> ArgbToRgbaBytes(const Image& argb) {
    std::vector<uint8_t> rgba(argb.argb.size());
    ArgbPixelsToRgba(argb.argb.data(), rgba.data(), argb.argb.size() / 4);
    return rgba;
}

void RgbaToArgbInPlace(uint8_t* pixels, size_t count) {
    RgbaPixelsToArgb(pixels, pixels, count);
}

}  // namespace skyfork::standalone
