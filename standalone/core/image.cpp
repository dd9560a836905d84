/*
 * Creates and shrinks 8-bit ARGB images and lends out views of their pixels. Image::Transparent
 * checks the size and gets its zeroed pixels from ResizeImageBuffer, which asks for huge pages
 * when a large buffer has to be newly allocated. Downsample builds its smaller result through
 * Transparent too.
 */
#include <cstdint>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "skyfork/standalone/errors.h"
#include "skyfork/standalone/image.h"

namespace skyfork::standalone {

namespace {

// Asks for huge pages behind the whole huge pages of [start, start + bytes).
// Advice only: a system without them (or refusing) keeps small pages.
void AdviseHugePages(uint8_t* start, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Rounds the start up and the end down, so neighbouring memory is not advised. If a huge page
    // were 0x1000 bytes, 0x3000 bytes at 0x1800 would give 0x2000 to 0x4000. The masks need a
    // power of two.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(start) + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(kHugePageBytes - 1);
    // A range holding no whole huge page leaves from at or past to, and the unsigned difference
    // could wrap.
    if (from < to) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

}  // namespace

void ResizeImageBuffer(std::vector<uint8_t>& buffer, size_t bytes) {
    if (bytes >= kHugePagedBufferBytes && buffer.capacity() < bytes) {
        // Reserved, not yet written: the allocator has mapped fresh pages
        // that nothing has faulted in.
        std::vector<uint8_t> fresh;
        fresh.reserve(bytes);
        AdviseHugePages(fresh.data(), bytes);
        // Copying the old bytes is the first write to the new pages, so it must follow the advice.
        // It also keeps the contents, as a plain resize would.
        fresh.insert(fresh.end(), buffer.begin(), buffer.end());
        buffer.swap(fresh);
    }
    // Only bytes added beyond the current size are zeroed; a reused buffer keeps its earlier ones.
    buffer.resize(bytes);
}

Image Image::Transparent(int32_t width, int32_t height) {
    if (width < 0 || height < 0 || width > kMaxImageSide || height > kMaxImageSide) {
        throw HostError("image size " + std::to_string(width) + "x" + std::to_string(height) +
                        " is outside 0.." + std::to_string(kMaxImageSide) + " per side");
    }
    Image image;
    image.width = width;
    image.height = height;
    ResizeImageBuffer(image.argb, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return image;
}

// The view borrows the pixels: it is valid only while this image lives and argb is not
// reallocated. Rows are packed without padding, and an empty image gives null data.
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
    // Rounding up keeps a partial last block: width 5 at n = 2 gives 3 columns, taken from 0, 2
    // and 4. Pixels are picked, not averaged.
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
