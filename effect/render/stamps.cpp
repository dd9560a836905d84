#include "render/stamps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "render/blend.h"

namespace skyfork {

namespace {

// Above this a stamp's alpha would not fit the 32-bit integer it is
// truncated to; the painter never passes more than 255.
constexpr float kLargestPeak = 1.0e9f;

struct StampBox {
    int32_t x0;
    int32_t x1;
    int32_t y0;
    int32_t y1;
};

// Truncation toward zero, then clipping to [0, last]. Clipping in float
// first keeps the conversion defined for any finite bound; the result equals
// truncating first and clipping after.
int32_t TruncateClipped(float v, int32_t last) {
    if (!(v < static_cast<float>(last))) {
        return last;
    }
    if (v < 1.0f) {
        return 0;
    }
    return std::min(last, static_cast<int32_t>(v));
}

// Visits every pixel of the clipped box whose integer coordinates lie strictly
// inside the circle and blends the stamp's colour there with the alpha that
// alphaAt gives for the pixel's squared distance d2 (single precision).
template <typename AlphaAt>
void StampDisc(const RasterView& image, float x, float y, float radius, float radius2,
               HxPixel color, AlphaAt alphaAt) {
    if (image.width <= 0 || image.height <= 0 || image.data == nullptr) {
        return;
    }
    const float bx0 = x - radius;
    const float bx1 = x + radius;
    const float by0 = y - radius;
    const float by1 = y + radius;
    const StampBox box{TruncateClipped(bx0, image.width - 1), TruncateClipped(bx1, image.width - 1),
                       TruncateClipped(by0, image.height - 1), TruncateClipped(by1, image.height - 1)};

    for (int32_t py = box.y0; py <= box.y1; ++py) {
        const float dy = y - static_cast<float>(py);
        const float dy2 = dy * dy;
        uint8_t* pixel = image.data + static_cast<std::ptrdiff_t>(py) * image.rowBytes +
                         static_cast<std::ptrdiff_t>(box.x0) * 4;
        for (int32_t px = box.x0; px <= box.x1; ++px, pixel += 4) {
            const float dx = x - static_cast<float>(px);
            const float d2 = dx * dx + dy2;
            if (!(d2 < radius2)) {
                continue;
            }
            HxPixel source = color;
            // Only the low 8 bits of the alpha are stored.
            source.alpha = static_cast<uint8_t>(static_cast<uint32_t>(alphaAt(d2)));
            HxPixel destination;
            std::memcpy(&destination, pixel, sizeof destination);
            const HxPixel result = BlendPixel(source, destination);
            std::memcpy(pixel, &result, sizeof result);
        }
    }
}

bool Drawable(float x, float y, float radius2, float p) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(radius2) &&
           std::fabs(p) <= kLargestPeak;
}

}  // namespace

void StampCore(const RasterView& image, float x, float y, float r, float p, HxPixel color) {
    if (!(r >= 0.0f)) {
        return;
    }
    if (r < 1.0f) {
        p = p * r;
        r = 1.0f;
    }
    const float radius = r;
    const float radius2 = radius * radius;
    if (!Drawable(x, y, radius2, p)) {
        return;
    }
    const float k = p / radius2;
    StampDisc(image, x, y, radius, radius2, color, [radius2, k](float d2) {
        const float a = (radius2 - d2) * k;
        return static_cast<int32_t>(a);
    });
}

void StampGlow(const RasterView& image, float x, float y, float r, float p, HxPixel color) {
    const float radius = std::max(1.0f, r);
    const float radius2 = radius * radius;
    if (!Drawable(x, y, radius2, p)) {
        return;
    }
    const float q = static_cast<float>(static_cast<double>(radius2) * 0.25);
    const double peak = static_cast<double>(p);
    StampDisc(image, x, y, radius, radius2, color, [q, peak](float d2) {
        const float sum = d2 + q;
        const double a = (1.0 - 1.25 * static_cast<double>(d2) / static_cast<double>(sum)) * peak;
        return static_cast<int32_t>(a);
    });
}

}  // namespace skyfork
