// Pixels as front-ends hold them, and the one place they are converted to and
// from the effect's ARGB. Pure functions; safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "skyfork/standalone/image.h"

namespace skyfork::standalone {

// The order of a pixel's four bytes in memory, as hosts name their formats
// (GStreamer's and OBS's RGBA, BGRA, ARGB, ABGR). Argb is the effect's own.
enum class PixelOrder { Rgba, Bgra, Argb, Abgr };

// 8-bit straight-alpha pixels of four bytes each, R, G, B, A in memory unless
// `order` says otherwise, rows `stride` bytes apart (at least width * 4).
// The caller owns the bytes.
struct RgbaView {
    uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    ptrdiff_t stride = 0;
    PixelOrder order = PixelOrder::Rgba;
};
struct ConstRgbaView {
    const uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    ptrdiff_t stride = 0;
    PixelOrder order = PixelOrder::Rgba;
};

// An RGBA image that owns its bytes, rows packed.
struct RgbaImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes

    void Resize(int32_t w, int32_t h);
    RgbaView view();
    ConstRgbaView view() const;
};

// Throws HostError unless view has bytes, a size of 1 to kMaxImageSide per
// side and a stride of at least width * 4; `what` names it in the message.
void CheckView(const ConstRgbaView& view, const char* what);

// A view's pixels into the effect's ARGB; argb is resized to the view's size.
void RgbaToArgb(const ConstRgbaView& rgba, Image& argb);
// The effect's ARGB into a view of the same size (HostError otherwise), in
// the view's order.
void ArgbToRgba(const Image& argb, const RgbaView& rgba);
// The same into packed bytes, as PNG encoders and video pipes take them.
std::vector<uint8_t> ArgbToRgbaBytes(const Image& argb);
// count packed RGBA pixels turned into ARGB where they lie (decoders' frames).
void RgbaToArgbInPlace(uint8_t* pixels, size_t count);
// One run of count pixels between an order and the effect's ARGB, for
// front-ends that copy rows of their host's images themselves; from and to
// may be the same bytes.
void PixelsToArgb(PixelOrder order, const uint8_t* from, uint8_t* to, size_t count);
void PixelsFromArgb(PixelOrder order, const uint8_t* from, uint8_t* to, size_t count);

}  // namespace skyfork::standalone
