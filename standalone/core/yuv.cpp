/*
 * Converts Y'CbCr frames to ARGB images and writes edited pixels back into such a frame. LayoutOf,
 * Luma, Cb and Cr turn a pixel or chroma position into a byte address, so both directions use the
 * same loops for every layout. Invert prepares the colour matrix: reading uses its forward rows,
 * writing the inverse through Component. Both directions call Checked first, because the address
 * helpers test neither bounds nor null planes.
 */
#include "skyfork/standalone/yuv.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "skyfork/standalone/errors.h"

namespace skyfork::standalone {
namespace {

// How many pixels across and down one chroma sample covers, and where a
// layout keeps its samples.
struct Layout {
    int across, down;
    // Planes CheckYuv insists on; Nv12 has 2 because Cb and Cr share the second.
    int planes;
    bool packed;  // YUY2, UYVY: two bytes a pixel in one plane
};

Layout LayoutOf(YuvLayout layout) {
    switch (layout) {
        case YuvLayout::I420:
            return {2, 2, 3, false};
        case YuvLayout::Nv12:
            return {2, 2, 2, false};
        case YuvLayout::Yuy2:
        case YuvLayout::Uyvy:
            return {2, 1, 1, true};
        case YuvLayout::I422:
            return {2, 1, 3, false};
        case YuvLayout::I444:
            break;
    }
    // I444 and any value outside the enum end here, with one chroma sample per pixel.
    return {1, 1, 3, false};
}

// Address of a pixel's Y byte, for reading or writing. Packed pixels take two bytes and UYVY puts
// chroma first, so pixel 3 has its Y at byte 6 in YUY2 and byte 7 in UYVY.
uint8_t* Luma(const YuvFrame& f, int32_t x, int32_t y) {
    uint8_t* row = f.planes[0] + y * f.strides[0];
    switch (f.layout) {
        case YuvLayout::Yuy2:
            return row + x * 2;
        case YuvLayout::Uyvy:
            return row + x * 2 + 1;
        default:
            return row + x;
    }
}

// The Cb and Cr of the chroma sample at (cx, cy).
uint8_t* Cb(const YuvFrame& f, int32_t cx, int32_t cy) {
    // cx counts chroma samples, not pixels. Packed pixel pairs share four bytes: sample 1 has Cb
    // at byte 5 and Cr at 7 in YUY2, at 4 and 6 in UYVY.
    switch (f.layout) {
        case YuvLayout::Nv12:
            return f.planes[1] + cy * f.strides[1] + cx * 2;
        case YuvLayout::Yuy2:
            return f.planes[0] + cy * f.strides[0] + cx * 4 + 1;
        case YuvLayout::Uyvy:
            return f.planes[0] + cy * f.strides[0] + cx * 4;
        default:
            return f.planes[1] + cy * f.strides[1] + cx;
    }
}
uint8_t* Cr(const YuvFrame& f, int32_t cx, int32_t cy) {
    switch (f.layout) {
        case YuvLayout::Nv12:
            return f.planes[1] + cy * f.strides[1] + cx * 2 + 1;
        case YuvLayout::Yuy2:
            return f.planes[0] + cy * f.strides[0] + cx * 4 + 3;
        case YuvLayout::Uyvy:
            return f.planes[0] + cy * f.strides[0] + cx * 4 + 2;
        default:
            return f.planes[2] + cy * f.strides[2] + cx;
    }
}

// The matrix's colour part and its inverse, in double.
struct Conversion {
    double forward[3][4];
    double inverse[3][3];
};

// Fills forward from the row-major 3 x 4 matrix, whose fourth column is an added offset, then
// inverts the left 3 x 3 part by cofactors over the determinant. On false, inverse must not be
// used.
bool Invert(const YuvMatrix& matrix, Conversion& c) {
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k)
            c.forward[r][k] = matrix.m[r * 4 + k];
    const auto& a = c.forward;
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    // A tiny determinant counts as zero, since dividing by it would magnify rounding errors.
    if (!std::isfinite(det) || std::fabs(det) < 1e-9) return false;
    c.inverse[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
    c.inverse[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
    c.inverse[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
    c.inverse[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det;
    c.inverse[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
    c.inverse[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
    c.inverse[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
    c.inverse[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
    c.inverse[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
    for (const auto& row : c.inverse)
        for (double v : row)
            if (!std::isfinite(v)) return false;
    return true;
}

// Clamping comes first because the matrix can leave 0 to 1: unclamped, 1.02 would round to 260 and
// wrap to 4 in a byte.
uint8_t Byte(double unit) {
    return static_cast<uint8_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0));
}

// The colour of an ARGB pixel laid over black, 0 to 1 a channel.
void OverBlack(const uint8_t* argb, double rgb[3]) {
    // Alpha is byte 0, so colour k sits at k + 1. White at alpha 128 comes out as about 0.5 grey.
    const double alpha = argb[0] / 255.0;
    for (int k = 0; k < 3; ++k)
        rgb[k] = argb[k + 1] / 255.0 * alpha;
}

// Component k (0: Y, 1: Cb, 2: Cr) of a colour, 0 to 1.
double Component(const Conversion& c, const double rgb[3], int k) {
    // Undoes the forward step in reverse order: the offset comes off first, then the inverse row
    // is applied.
    double sum = 0;
    for (int j = 0; j < 3; ++j)
        sum += c.inverse[k][j] * (rgb[j] - c.forward[j][3]);
    return sum;
}

// Invert's result can be ignored here, as CheckYuv has just thrown if this matrix fails it.
Conversion Checked(const YuvFrame& frame, const YuvMatrix& matrix) {
    CheckYuv(frame, matrix);
    Conversion c{};
    Invert(matrix, c);
    return c;
}

}  // namespace

void CheckYuv(const YuvFrame& frame, const YuvMatrix& matrix) {
    const Layout layout = LayoutOf(frame.layout);
    if (frame.width < 1 || frame.height < 1 || frame.width > kMaxImageSide || frame.height > kMaxImageSide)
        throw HostError("a Y'CbCr frame of " + std::to_string(frame.width) + "x" +
                        std::to_string(frame.height) + " pixels is outside 1 to " +
                        std::to_string(kMaxImageSide) + " per side");
    if (layout.packed && frame.width % 2 != 0)
        throw HostError("a frame of two bytes a pixel holds pixels in pairs: its width must be even, not " +
                        std::to_string(frame.width));
    // Rounded up so that an odd edge still has chroma: 5 pixels at across 2 need 3 samples.
    const ptrdiff_t chromaWidth = (frame.width + layout.across - 1) / layout.across;
    // Bytes a row needs in each plane: at width 5, I420 needs 5, 3 and 3, Nv12 5 and 6. Entries
    // past layout.planes are not compared.
    const ptrdiff_t rows[3] = {layout.packed ? ptrdiff_t(frame.width) * 2 : frame.width,
                               frame.layout == YuvLayout::Nv12 ? chromaWidth * 2 : chromaWidth, chromaWidth};
    for (int p = 0; p < layout.planes; ++p) {
        if (frame.planes[p] == nullptr) throw HostError("the Y'CbCr frame lacks plane " + std::to_string(p));
        if (frame.strides[p] < rows[p])
            throw HostError("the Y'CbCr frame's plane " + std::to_string(p) + " has rows " +
                            std::to_string(frame.strides[p]) + " bytes apart, fewer than the " +
                            std::to_string(rows[p]) + " a row holds");
    }
    Conversion c{};
    if (!Invert(matrix, c)) throw HostError("the frame's colour matrix cannot be inverted");
}

void YuvToArgb(const YuvFrame& frame, const YuvMatrix& matrix, Image& argb) {
    const Conversion c = Checked(frame, matrix);
    const Layout layout = LayoutOf(frame.layout);
    argb.width = frame.width;
    argb.height = frame.height;
    ResizeImageBuffer(argb.argb, static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4);
    for (int32_t y = 0; y < frame.height; ++y) {
        for (int32_t x = 0; x < frame.width; ++x) {
            // Chroma is repeated, not interpolated: in I420 the pixels (2, 0) to (3, 1) all read
            // sample (1, 0).
            const double sample[3] = {*Luma(frame, x, y) / 255.0,
                                      *Cb(frame, x / layout.across, y / layout.down) / 255.0,
                                      *Cr(frame, x / layout.across, y / layout.down) / 255.0};
            uint8_t* p = argb.pixel(x, y);
            p[0] = 255;
            for (int k = 0; k < 3; ++k)
                p[k + 1] = Byte(c.forward[k][0] * sample[0] + c.forward[k][1] * sample[1] +
                                c.forward[k][2] * sample[2] + c.forward[k][3]);
        }
    }
}

// Writes only where before and after differ, so the rest of the frame keeps its exact bytes
// instead of going through a lossy round trip. The first pass writes luma and marks changed
// pixels; the second recomputes each chroma sample that has a marked pixel under it.
void WriteChangedPixels(const Image& before, const Image& after, const YuvMatrix& matrix, YuvFrame& frame) {
    const Conversion c = Checked(frame, matrix);
    if (before.width != frame.width || before.height != frame.height || after.width != frame.width ||
        after.height != frame.height)
        throw HostError("the images to compare are not the frame's size");
    const Layout layout = LayoutOf(frame.layout);
    std::vector<uint8_t> changed(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
    for (int32_t y = 0; y < frame.height; ++y) {
        for (int32_t x = 0; x < frame.width; ++x) {
            // All four bytes are compared, so a change of alpha alone counts.
            if (std::memcmp(before.pixel(x, y), after.pixel(x, y), 4) == 0) continue;
            changed[static_cast<size_t>(y) * frame.width + x] = 1;
            double rgb[3];
            OverBlack(after.pixel(x, y), rgb);
            *Luma(frame, x, y) = Byte(Component(c, rgb, 0));
        }
    }
    const int32_t chromaWidth = (frame.width + layout.across - 1) / layout.across;
    const int32_t chromaHeight = (frame.height + layout.down - 1) / layout.down;
    for (int32_t cy = 0; cy < chromaHeight; ++cy) {
        for (int32_t cx = 0; cx < chromaWidth; ++cx) {
            double sum[3] = {0, 0, 0};
            int covered = 0;
            bool any = false;
            // The block is cut at the right and bottom edges: in a 5 x 3 I420 frame the last
            // sample averages one pixel.
            for (int32_t y = cy * layout.down; y < std::min(frame.height, (cy + 1) * layout.down); ++y) {
                for (int32_t x = cx * layout.across; x < std::min(frame.width, (cx + 1) * layout.across);
                     ++x) {
                    any = any || changed[static_cast<size_t>(y) * frame.width + x];
                    double rgb[3];
                    // Unchanged pixels join the average too, since the sample colours them as
                    // well.
                    OverBlack(after.pixel(x, y), rgb);
                    for (int k = 0; k < 3; ++k)
                        sum[k] += rgb[k];
                    ++covered;
                }
            }
            if (!any) continue;
            // covered is at least 1 here, as any is set only inside the loop that counts it.
            for (double& s : sum)
                s /= covered;
            *Cb(frame, cx, cy) = Byte(Component(c, sum, 1));
            *Cr(frame, cx, cy) = Byte(Component(c, sum, 2));
        }
    }
}

}  // namespace skyfork::standalone
