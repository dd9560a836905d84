#include <string>

#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/image.h"

namespace skyfork::standalone {

Image Image::Transparent(int32_t width, int32_t height) {
    if (width < 0 || height < 0 || width > kMaxImageSide || height > kMaxImageSide) {
        throw HostError("image size " + std::to_string(width) + "x" + std::to_string(height) +
                        " is outside 0.." + std::to_string(kMaxImageSide) + " per side");
    }
    Image image;
    image.width = width;
    image.height = height;
    image.argb.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    return image;
}

RasterView Image::view() {
    RasterView v;
    v.width = width;
    v.height = height;
    v.rowBytes = width * 4;
    v.data = argb.empty() ? nullptr : argb.data();
    return v;
}

Image Downsample(const Image& full, int n) {
    if (n < 1 || n > kMaxHostDownsample) {
        throw HostError("downsample factor " + std::to_string(n) + " is outside 1.." +
                        std::to_string(kMaxHostDownsample));
    }
    if (full.width < 0 || full.height < 0 ||
        full.argb.size() != static_cast<size_t>(full.width) * static_cast<size_t>(full.height) * 4) {
        throw HostError("image of " + std::to_string(full.width) + "x" + std::to_string(full.height) +
                        " holds " + std::to_string(full.argb.size()) + " bytes");
    }
    Image small = Image::Transparent((full.width + n - 1) / n, (full.height + n - 1) / n);
    for (int32_t y = 0; y < small.height; ++y) {
        for (int32_t x = 0; x < small.width; ++x) {
            const uint8_t* from = full.pixel(x * n, y * n);
            uint8_t* to = small.pixel(x, y);
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = from[3];
        }
    }
    return small;
}

}  // namespace skyfork::standalone
