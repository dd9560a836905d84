// Which pixels a stamp covers: the per-stamp set-up shared by every kernel
// path (the guards, the radius and peak rules, the clipped bounding box) and
// the exact run of stamped columns in one row. Inline; pixel math only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "skyfork/host_api.h"

namespace skyfork::stamp_geometry {

// Above this a stamp's alpha would not fit the 32-bit integer it is
// truncated to; the painter never passes more than 255.
constexpr float kLargestPeak = 1.0e9f;

// Inclusive pixel bounds of a stamp's box after clipping to the image.
struct StampBox {
    int32_t x0;
    int32_t x1;
    int32_t y0;
    int32_t y1;
};

// Truncation toward zero, then clipping to [0, last]. Clipping in float
// first keeps the conversion defined for any finite bound; the result equals
// truncating first and clipping after.
inline int32_t TruncateClipped(float v, int32_t last) {
    if (!(v < static_cast<float>(last))) {
        return last;
    }
    if (v < 1.0f) {
        return 0;
    }
    return std::min(last, static_cast<int32_t>(v));
}

// A disc of one stamp in the radius rules of its shape, ready to visit.
struct Disc {
    float x;
    float y;
    float radius;
    float radius2;  // radius * radius, single precision
    StampBox box;
};

// The rows of the image a stamp may touch, inclusive: all of them, or one
// band when the image is painted in bands.
struct Rows {
    int32_t first;
    int32_t last;
};

inline Rows AllRows(const RasterView& image) {
    return Rows{0, image.height - 1};
}

// False when nothing is to be drawn: an empty or missing image, a centre or
// squared radius that is not finite, a peak beyond the 32-bit alpha, a box
// that misses the rows. Clipping the box to the rows changes only which rows
// are visited, never what a visited pixel gets.
inline bool PrepareDisc(const RasterView& image, Rows rows, float x, float y, float radius, float p,
                        Disc* disc) {
    if (image.width <= 0 || image.height <= 0 || image.data == nullptr) {
        return false;
    }
    const float radius2 = radius * radius;
    if (!(std::isfinite(x) && std::isfinite(y) && std::isfinite(radius2) && std::fabs(p) <= kLargestPeak)) {
        return false;
    }
    const float bx0 = x - radius;
    const float bx1 = x + radius;
    const float by0 = y - radius;
    const float by1 = y + radius;
    *disc = Disc{x, y, radius, radius2,
                 StampBox{TruncateClipped(bx0, image.width - 1), TruncateClipped(bx1, image.width - 1),
                          TruncateClipped(by0, image.height - 1), TruncateClipped(by1, image.height - 1)}};
    disc->box.y0 = std::max(disc->box.y0, rows.first);
    disc->box.y1 = std::min(disc->box.y1, rows.last);
    return disc->box.y0 <= disc->box.y1;
}

inline bool PrepareDisc(const RasterView& image, float x, float y, float radius, float p, Disc* disc) {
    return PrepareDisc(image, AllRows(image), x, y, radius, p, disc);
}

// StampCore's rules: a negative (or not-a-number) radius draws nothing; a
// radius below 1 scales the peak by it and becomes 1. Single precision.
inline bool CoreRadiusAndPeak(float* r, float* p) {
    if (!(*r >= 0.0f)) {
        return false;
    }
    if (*r < 1.0f) {
        *p = *p * *r;
        *r = 1.0f;
    }
    return true;
}

// StampGlow's rule: the radius is at least 1; the peak is not scaled.
inline float GlowRadius(float r) {
    return std::max(1.0f, r);
}

inline uint8_t* RowStart(const RasterView& image, int32_t py) {
    return image.data + static_cast<std::ptrdiff_t>(py) * image.rowBytes;
}

// The exact test of the stamps: d2 = (x - px)^2 + dy2 in single precision
// with dy2 the row term, strictly below radius2.
inline bool Stamped(float x, int32_t px, float dy2, float radius2) {
    const float dx = x - static_cast<float>(px);
    const float d2 = dx * dx + dy2;
    return d2 < radius2;
}

// Columns of one row that may hold stamped pixels: a run estimated from the
// real circle and widened beyond any rounding of dx, dx^2 and the sum, then
// clipped to the box. Every column that Stamped accepts lies in it; the
// kernels test each column of it exactly. False for a row that cannot hold a
// stamped pixel.
inline bool CandidateRun(const Disc& disc, float dy2, int32_t* first, int32_t* last) {
    if (!(dy2 < disc.radius2)) {
        return false;  // d2 >= dy2 for every column
    }
    const double halfWidth = std::sqrt(static_cast<double>(disc.radius2) - static_cast<double>(dy2));
    const double margin = 1.0 + static_cast<double>(disc.radius) * 0x1p-20;
    const double low = std::max(static_cast<double>(disc.box.x0),
                                std::ceil(static_cast<double>(disc.x) - halfWidth - margin));
    const double high = std::min(static_cast<double>(disc.box.x1),
                                 std::floor(static_cast<double>(disc.x) + halfWidth + margin));
    if (!(low <= high)) {
        return false;
    }
    *first = static_cast<int32_t>(low);
    *last = static_cast<int32_t>(high);
    return true;
}

// Along a row d2 never decreases as |x - px| grows (each rounding is
// monotonic), so the stamped columns of a row form one run: exactly the
// columns of the box that Stamped accepts, found by trimming the candidate
// run. False for a row without stamped pixels.
inline bool StampedRun(const Disc& disc, float dy2, int32_t* first, int32_t* last) {
    int32_t a = 0;
    int32_t b = 0;
    if (!CandidateRun(disc, dy2, &a, &b)) {
        return false;
    }
    while (a <= b && !Stamped(disc.x, a, dy2, disc.radius2))
        ++a;
    while (b >= a && !Stamped(disc.x, b, dy2, disc.radius2))
        --b;
    if (a > b) {
        return false;
    }
    *first = a;
    *last = b;
    return true;
}

}  // namespace skyfork::stamp_geometry
