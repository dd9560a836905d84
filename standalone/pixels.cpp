#include "skyfork/standalone/pixels.h"

#include <string>

#include "skyfork/standalone/host.h"

namespace skyfork::standalone {
namespace {

// The effect's byte order is A R G B; front-ends hold R G B A.
inline void ArgbPixelToRgba(const uint8_t* argb, uint8_t* rgba) {
    rgba[0] = argb[1];
    rgba[1] = argb[2];
    rgba[2] = argb[3];
    rgba[3] = argb[0];
}

inline void RgbaPixelToArgb(const uint8_t* rgba, uint8_t* argb) {
    argb[0] = rgba[3];
    argb[1] = rgba[0];
    argb[2] = rgba[1];
    argb[3] = rgba[2];
}

}  // namespace

void RgbaImage::Resize(int32_t w, int32_t h) {
    width = w;
    height = h;
    rgba.resize(size_t(w) * size_t(h) * 4);
}

RgbaView RgbaImage::view() {
    return RgbaView{rgba.data(), width, height, ptrdiff_t(width) * 4};
}

ConstRgbaView RgbaImage::view() const {
    return ConstRgbaView{rgba.data(), width, height, ptrdiff_t(width) * 4};
}

void CheckView(const ConstRgbaView& view, const char* what) {
    if (view.width < 1 || view.height < 1 || view.width > kMaxImageSide || view.height > kMaxImageSide)
        throw HostError(std::string(what) + " of " + std::to_string(view.width) + "x" +
                        std::to_string(view.height) + " pixels is outside 1 to " +
                        std::to_string(kMaxImageSide) + " per side");
    if (view.data == nullptr) throw HostError(std::string(what) + " has no pixels");
    if (view.stride < ptrdiff_t(view.width) * 4)
        throw HostError(std::string(what) + " has rows " + std::to_string(view.stride) +
                        " bytes apart, fewer than its width times 4");
}

void RgbaToArgb(const ConstRgbaView& rgba, Image& argb) {
    CheckView(rgba, "the RGBA image");
    argb.width = rgba.width;
    argb.height = rgba.height;
    argb.argb.resize(size_t(rgba.width) * size_t(rgba.height) * 4);
    uint8_t* dst = argb.argb.data();
    for (int32_t y = 0; y < rgba.height; ++y) {
        const uint8_t* src = rgba.data + ptrdiff_t(y) * rgba.stride;
        for (int32_t x = 0; x < rgba.width; ++x, src += 4, dst += 4)
            RgbaPixelToArgb(src, dst);
    }
}

void ArgbToRgba(const Image& argb, const RgbaView& rgba) {
    CheckView(ConstRgbaView{rgba.data, rgba.width, rgba.height, rgba.stride}, "the RGBA image");
    if (rgba.width != argb.width || rgba.height != argb.height)
        throw HostError("the RGBA image is " + std::to_string(rgba.width) + "x" +
                        std::to_string(rgba.height) + " but the frame is " + std::to_string(argb.width) +
                        "x" + std::to_string(argb.height));
    const uint8_t* src = argb.argb.data();
    for (int32_t y = 0; y < rgba.height; ++y) {
        uint8_t* dst = rgba.data + ptrdiff_t(y) * rgba.stride;
        for (int32_t x = 0; x < rgba.width; ++x, src += 4, dst += 4)
            ArgbPixelToRgba(src, dst);
    }
}

std::vector<uint8_t> ArgbToRgbaBytes(const Image& argb) {
    std::vector<uint8_t> rgba(argb.argb.size());
    for (size_t i = 0; i + 3 < argb.argb.size(); i += 4)
        ArgbPixelToRgba(&argb.argb[i], &rgba[i]);
    return rgba;
}

}  // namespace skyfork::standalone
