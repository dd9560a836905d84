// The literal kernels: every pixel of the clipped box tested, shaped and
// blended one at a time, with the blend's division done as plain integer
// division. The measuring stick for the faster paths, and their reference.
#include <cstring>

#include "stamp/blend.h"
#include "stamp/stamp_geometry.h"
#include "stamp/stamp_kernels.h"

namespace skyfork::scalar {

namespace {

using stamp_geometry::Disc;

// Paints a stamp the direct way, as one loop over the clipped box with the falloff passed in as a
// function. StampCoreRows and StampGlowRows settle radius and peak, let PrepareDisc reject or clip
// the stamp, then give VisitBox a lambda that maps squared distance to an integer alpha. Each
// pixel is read from the image, blended and written back in place, so later stamps build on
// earlier ones and their order matters. The whole-image forms are the band forms given all rows.
template <typename AlphaAt>
void VisitBox(const RasterView& image, const Disc& disc, HxPixel color, AlphaAt alphaAt) {
    for (int32_t py = disc.box.y0; py <= disc.box.y1; ++py) {
        const float dy = disc.y - static_cast<float>(py);
        const float dy2 = dy * dy;
        uint8_t* pixel = stamp_geometry::RowStart(image, py) + static_cast<std::ptrdiff_t>(disc.box.x0) * 4;
        for (int32_t px = disc.box.x0; px <= disc.box.x1; ++px, pixel += 4) {
            const float dx = disc.x - static_cast<float>(px);
            const float d2 = dx * dx + dy2;
            // Strictly below, so a pixel exactly on the rim stays untouched: radius 1 centred on a
            // pixel colours that pixel alone.
            if (!(d2 < disc.radius2)) {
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

}  // namespace

void StampCoreRows(const RasterView& image, stamp_geometry::Rows rows, float x, float y, float r, float p,
                   HxPixel color) {
    // Must come before PrepareDisc, which takes the adjusted values: radius 0.5 with peak 200 goes
    // on as radius 1 with peak 100.
    if (!stamp_geometry::CoreRadiusAndPeak(&r, &p)) {
        return;
    }
    Disc disc;
    if (!stamp_geometry::PrepareDisc(image, rows, x, y, r, p, &disc)) {
        return;
    }
    const float radius2 = disc.radius2;
    // The radius is at least 1 here, so the divisor is never zero. Radius 4 and peak 200 give k =
    // 12.5, and d2 = 4 gives alpha (16 - 4) * 12.5 = 150.
    const float k = p / radius2;
    VisitBox(image, disc, color, [radius2, k](float d2) {
        const float a = (radius2 - d2) * k;
        return static_cast<int32_t>(a);
    });
}

void StampGlowRows(const RasterView& image, stamp_geometry::Rows rows, float x, float y, float r, float p,
                   HxPixel color) {
    Disc disc;
    // A not-a-number radius is drawn as 1, since std::max keeps its first argument when the
    // comparison fails.
    if (!stamp_geometry::PrepareDisc(image, rows, x, y, stamp_geometry::GlowRadius(r), p, &disc)) {
        return;
    }
    // A quarter of radius2 makes the falloff reach 0 at the rim, where d2 / sum is 1 / 1.25. With
    // radius 4 and peak 200, q is 4 and d2 = 4 gives (1 - 1.25 * 0.5) * 200 = 75.
    const float q = static_cast<float>(static_cast<double>(disc.radius2) * 0.25);
    const double peak = static_cast<double>(p);
    VisitBox(image, disc, color, [q, peak](float d2) {
        const float sum = d2 + q;
        const double a = (1.0 - 1.25 * static_cast<double>(d2) / static_cast<double>(sum)) * peak;
        return static_cast<int32_t>(a);
    });
}

void StampCore(const RasterView& image, float x, float y, float r, float p, HxPixel color) {
    StampCoreRows(image, stamp_geometry::AllRows(image), x, y, r, p, color);
}

void StampGlow(const RasterView& image, float x, float y, float r, float p, HxPixel color) {
    StampGlowRows(image, stamp_geometry::AllRows(image), x, y, r, p, color);
}

}  // namespace skyfork::scalar
