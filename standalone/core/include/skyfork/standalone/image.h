// Images of the standalone host: 8-bit ARGB, straight alpha, rows packed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "skyfork/host_api.h"

namespace skyfork::standalone {

// The largest side of an image the host takes, in pixels.
constexpr int32_t kMaxImageSide = 16384;
// The largest downsample factor the host renders at (front-ends offer fewer).
constexpr int kMaxHostDownsample = 64;

// Buffers from this size on are advised onto huge pages: at least one whole
// 2 MiB page lies inside wherever the allocation starts.
constexpr size_t kHugePageBytes = size_t{2} << 20;
constexpr size_t kHugePagedBufferBytes = 2 * kHugePageBytes;

// Makes buffer `bytes` long, zero-filled beyond what it held, as resize
// does. A buffer of kHugePagedBufferBytes or more that must grow is
// allocated afresh and, before anything touches it, advised onto huge pages
// where the system offers them (madvise, MADV_HUGEPAGE): a 2160p frame then
// takes 16 page faults instead of some 8 000, and fewer TLB misses after.
void ResizeImageBuffer(std::vector<uint8_t>& buffer, size_t bytes);

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> argb;  // width * height * 4 bytes, A R G B per pixel

    static Image Transparent(int32_t width, int32_t height);
    // A view the effect can read and write; valid while the image is unchanged in size.
    RasterView view();
    const uint8_t* pixel(int32_t x, int32_t y) const {
        return &argb[(static_cast<size_t>(y) * width + x) * 4];
    }
    uint8_t* pixel(int32_t x, int32_t y) { return &argb[(static_cast<size_t>(y) * width + x) * 4]; }
};

// The layer the effect sees at downsample n: ceil(W/n) x ceil(H/n), pixel
// (x, y) being full-resolution pixel (x*n, y*n).
Image Downsample(const Image& full, int n);

}  // namespace skyfork::standalone
