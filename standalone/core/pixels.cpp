/*
 * Converts runs of four-byte pixels between a caller's byte order and A R G B. Every conversion
 * ends in Reorder, which picks the order once per run and passes it on as a template argument, so
 * that the loop over pixels does not branch on it. The functions that take a view check it first
 * and go row by row, because its stride may be larger than its packed width; those that take bare
 * pointers treat the pixels as one packed run and leave sizes to the caller.
 */
#include "skyfork/standalone/pixels.h"

#include <cstring>
#include <string>

#include "skyfork/standalone/errors.h"

namespace skyfork::standalone {
namespace {

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// A pixel's bytes read as one 32-bit word, reordered between an order and the
// effect's A R G B with constant shifts on whole words, which compilers
// vectorise (a byte-by-byte shuffle runs fifteen times slower).
template <PixelOrder kOrder, bool kToArgb>
inline uint32_t ReorderWord(uint32_t w) {
    switch (kOrder) {
        case PixelOrder::Rgba:
            // R G B A to A R G B is a rotation by a byte, one way or back.
            return kLittleEndian == kToArgb ? (w << 8) | (w >> 24) : (w >> 8) | (w << 24);
        case PixelOrder::Bgra:
            // B G R A is A R G B read backwards, so the same byte swap serves both directions and
            // either endianness.
            return __builtin_bswap32(w);
        case PixelOrder::Abgr:
            // Bytes 1 and 3 change places, wherever they lie in the word.
            return kLittleEndian ? (w & 0x00FF00FFu) | ((w & 0x0000FF00u) << 16) | ((w >> 16) & 0x0000FF00u)
                                 : (w & 0xFF00FF00u) | ((w & 0x00FF0000u) >> 16) | ((w & 0x000000FFu) << 16);
        case PixelOrder::Argb:
            break;
    }
    return w;
}

// One row; from and to may be the same bytes.
template <PixelOrder kOrder, bool kToArgb>
inline void ReorderRow(const uint8_t* from, uint8_t* to, size_t count) {
    for (size_t i = 0; i < count * 4; i += 4) {
        uint32_t word;
        // Copied through a word because the bytes need not be aligned for a uint32_t. The whole
        // pixel is loaded before any of it is stored, which is what lets from and to be the same.
        std::memcpy(&word, from + i, 4);
        word = ReorderWord<kOrder, kToArgb>(word);
        std::memcpy(to + i, &word, 4);
    }
}

template <bool kToArgb>
void Reorder(PixelOrder order, const uint8_t* from, uint8_t* to, size_t count) {
    switch (order) {
        case PixelOrder::Rgba:
            return ReorderRow<PixelOrder::Rgba, kToArgb>(from, to, count);
        case PixelOrder::Bgra:
            return ReorderRow<PixelOrder::Bgra, kToArgb>(from, to, count);
        case PixelOrder::Abgr:
            return ReorderRow<PixelOrder::Abgr, kToArgb>(from, to, count);
        case PixelOrder::Argb:
            // memcpy must not be given overlapping ranges, and in place there is nothing to
            // reorder.
            if (from != to) std::memcpy(to, from, count * 4);
            return;
    }
}

}  // namespace

void RgbaImage::Resize(int32_t w, int32_t h) {
    width = w;
    height = h;
    // Multiplied as size_t, since 32768 x 16384 x 4 is already 2^31 and would overflow an int32_t.
    // Bytes held before keep their offsets, so after a change of width the old pixels no longer
    // line up.
    rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
}

// Points into rgba, so a later Resize can leave the view dangling.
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
    // The width is known to be in range by now, so the product is at most 65536. A negative
    // stride, as for rows stored bottom up, is refused here too.
    if (view.stride < ptrdiff_t(view.width) * 4)
        throw HostError(std::string(what) + " has rows " + std::to_string(view.stride) +
                        " bytes apart, fewer than its width times 4");
}

void RgbaToArgb(const ConstRgbaView& rgba, Image& argb) {
    CheckView(rgba, "the RGBA image");
    argb.width = rgba.width;
    argb.height = rgba.height;
    // Must come before the loop, as pixel(0, y) indexes this buffer using the width set above.
    ResizeImageBuffer(argb.argb, static_cast<size_t>(rgba.width) * static_cast<size_t>(rgba.height) * 4);
    for (int32_t y = 0; y < rgba.height; ++y)
        Reorder<true>(rgba.order, rgba.data + static_cast<ptrdiff_t>(y) * rgba.stride, argb.pixel(0, y),
                      static_cast<size_t>(rgba.width));
}

void ArgbToRgba(const Image& argb, const RgbaView& rgba) {
    CheckView(ConstRgbaView{rgba.data, rgba.width, rgba.height, rgba.stride, rgba.order}, "the RGBA image");
    // The loop below takes its bounds from the view alone, so a larger view would read past the
    // end of the frame.
    if (rgba.width != argb.width || rgba.height != argb.height)
        throw HostError("the RGBA image is " + std::to_string(rgba.width) + "x" +
                        std::to_string(rgba.height) + " but the frame is " + std::to_string(argb.width) +
                        "x" + std::to_string(argb.height));
    for (int32_t y = 0; y < rgba.height; ++y)
        Reorder<false>(rgba.order, argb.pixel(0, y), rgba.data + static_cast<ptrdiff_t>(y) * rgba.stride,
                       static_cast<size_t>(rgba.width));
}

std::vector<uint8_t> ArgbToRgbaBytes(const Image& argb) {
    std::vector<uint8_t> rgba(argb.argb.size());
    // Image rows are packed, so the whole frame goes as a single run.
    Reorder<false>(PixelOrder::Rgba, argb.argb.data(), rgba.data(), argb.argb.size() / 4);
    return rgba;
}

void RgbaToArgbInPlace(uint8_t* pixels, size_t count) {
    Reorder<true>(PixelOrder::Rgba, pixels, pixels, count);
}

void PixelsToArgb(PixelOrder order, const uint8_t* from, uint8_t* to, size_t count) {
    Reorder<true>(order, from, to, count);
}

void PixelsFromArgb(PixelOrder order, const uint8_t* from, uint8_t* to, size_t count) {
    Reorder<false>(order, from, to, count);
}

}  // namespace skyfork::standalone
