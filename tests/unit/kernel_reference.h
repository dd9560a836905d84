// Literal scalar forms of the pixel kernels, written straight from their rules
// without the fast paths (no bounding box, plain integer division), so that
// tests can require the effect's kernels to match them bit for bit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "skyfork/host_api.h"

namespace skyfork::reference {

// The union alpha before clamping, or -1 where the rule returns early.
inline int64_t UnionAlpha(int64_t sa, int64_t da) {
    if (sa == 0 || da == 0) {
        return -1;
    }
    return sa + da - (sa * da) / 255;
}

inline uint8_t Clamp(int64_t v) {
    return static_cast<uint8_t>(v >= 255 ? 255 : (v <= 0 ? 0 : v));
}

inline HxPixel Blend(HxPixel s, HxPixel d) {
    if (s.alpha == 0) return d;
    if (d.alpha == 0) return s;
    const int64_t sa = s.alpha, da = d.alpha;
    const int64_t a = UnionAlpha(sa, da);
    return HxPixel{Clamp(a), Clamp((d.red * da + s.red * sa) / a), Clamp((d.green * da + s.green * sa) / a),
                   Clamp((d.blue * da + s.blue * sa) / a)};
}

inline HxPixel* PixelAt(const RasterView& image, int32_t x, int32_t y) {
    return reinterpret_cast<HxPixel*>(image.data + static_cast<std::ptrdiff_t>(y) * image.rowBytes +
                                      static_cast<std::ptrdiff_t>(x) * 4);
}

// Every pixel of the image is tested against the circle; alphaAt returns the
// untruncated-to-8-bit integer alpha of the stamp's shape.
template <typename AlphaAt>
void Disc(const RasterView& image, float x, float y, float radius2, HxPixel color, AlphaAt alphaAt) {
    for (int32_t py = 0; py < image.height; ++py) {
        for (int32_t px = 0; px < image.width; ++px) {
            const float dx = x - static_cast<float>(px);
            const float dy = y - static_cast<float>(py);
            const float d2 = dx * dx + dy * dy;
            if (d2 < radius2) {
                HxPixel source = color;
                source.alpha = static_cast<uint8_t>(alphaAt(d2) & 0xFF);
                HxPixel* pixel = PixelAt(image, px, py);
                *pixel = Blend(source, *pixel);
            }
        }
    }
}

inline int32_t CoreAlpha(float d2, float radius2, float k) {
    return static_cast<int32_t>((radius2 - d2) * k);
}

inline void Core(const RasterView& image, float x, float y, float r, float p, HxPixel color) {
    if (r < 0.0f) return;
    if (r < 1.0f) {
        p = p * r;
        r = 1.0f;
    }
    const float radius2 = r * r;
    const float k = p / radius2;
    Disc(image, x, y, radius2, color, [&](float d2) { return CoreAlpha(d2, radius2, k); });
}

inline int32_t GlowAlpha(float d2, float q, float p) {
    const float sum = d2 + q;
    const double quotient = 1.25 * static_cast<double>(d2) / static_cast<double>(sum);
    return static_cast<int32_t>((1.0 - quotient) * static_cast<double>(p));
}

inline void Glow(const RasterView& image, float x, float y, float r, float p, HxPixel color) {
    const float radius = r < 1.0f ? 1.0f : r;
    const float radius2 = radius * radius;
    const float q = static_cast<float>(static_cast<double>(radius2) * 0.25);
    Disc(image, x, y, radius2, color, [&](float d2) { return GlowAlpha(d2, q, p); });
}

// An owned image with optional row padding and either row direction.
struct TestImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;  // bytes per row in storage, padding included
    bool bottomUp = false;
    std::vector<uint8_t> bytes;

    TestImage(int32_t w, int32_t h, int32_t padding = 0, bool flipped = false, uint8_t fill = 0)
        : width(w),
          height(h),
          stride(w * 4 + padding),
          bottomUp(flipped),
          bytes(static_cast<size_t>(std::max(1, stride * std::max(h, 1))), fill) {}

    RasterView View() {
        RasterView view{width, height, bottomUp ? -stride : stride, bytes.data()};
        if (bottomUp && height > 0) {
            view.data = bytes.data() + static_cast<size_t>(stride) * (height - 1);
        }
        return view;
    }
    HxPixel At(int32_t x, int32_t y) {
        const RasterView v = View();
        return *PixelAt(v, x, y);
    }
    void Fill(HxPixel p) {
        const RasterView v = View();
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                *PixelAt(v, x, y) = p;
    }
};

}  // namespace skyfork::reference
