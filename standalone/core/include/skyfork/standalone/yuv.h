// 8-bit Y'CbCr frames as live hosts hand them (OBS Studio's cameras and
// capture cards: I420, NV12, YUY2, UYVY, I422, I444), seen as the effect's
// ARGB by the host's own conversion and written back only where the effect
// changed a pixel, so that outside the bolt the frame stays as it came.
// Pure functions; safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "skyfork/standalone/image.h"

namespace skyfork::standalone {

enum class YuvLayout {
    I420,  // three planes, chroma halved both ways
    Nv12,  // a luma plane, then Cb and Cr interleaved, halved both ways
    Yuy2,  // one plane, Y0 Cb Y1 Cr for each two pixels
    Uyvy,  // one plane, Cb Y0 Cr Y1 for each two pixels
    I422,  // three planes, chroma halved across
    I444   // three planes, chroma at every pixel
};

// The host's pixels: planes and the bytes between their rows, as many as
// the layout has (the rest unused). The caller owns the bytes.
struct YuvFrame {
    YuvLayout layout = YuvLayout::I420;
    uint8_t* planes[3] = {nullptr, nullptr, nullptr};
    ptrdiff_t strides[3] = {0, 0, 0};
    int32_t width = 0;
    int32_t height = 0;
};

// How the host turns Y'CbCr into R'G'B': each channel of (Y, Cb, Cr), as a
// byte over 255, gives
//   red   = m[0] * y + m[1] * cb + m[2] * cr + m[3]
//   green = m[4] * y + m[5] * cb + m[6] * cr + m[7]
//   blue  = m[8] * y + m[9] * cb + m[10] * cr + m[11]
// over 0 to 1 (OBS's color_matrix, which carries the range's offsets). Its
// last row is unused.
struct YuvMatrix {
    float m[16] = {};
};

// Throws HostError unless the frame has the planes its layout needs, a size
// of 1 to kMaxImageSide a side (even across for YUY2 and UYVY) and rows
// long enough, and the matrix can be inverted.
void CheckYuv(const YuvFrame& frame, const YuvMatrix& matrix);

// The frame as opaque ARGB, each pixel its own chroma sample's colour,
// clamped and rounded to bytes.
void YuvToArgb(const YuvFrame& frame, const YuvMatrix& matrix, Image& argb);

// Where after differs from before (both YuvToArgb's size), the frame's
// samples made anew from after laid over black (its alpha premultiplied):
// the luma of each changed pixel, and the chroma of every chroma sample
// that covers one, from the mean colour of the pixels it covers. Every
// other byte stays as it was.
void WriteChangedPixels(const Image& before, const Image& after, const YuvMatrix& matrix, YuvFrame& frame);

}  // namespace skyfork::standalone
