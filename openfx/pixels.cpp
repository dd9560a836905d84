/*
 * Copies pixels between a host image and the effect's 8-bit ARGB buffers, in both directions.
 * Reading and writing each first work out which column of the other side lies under each of their
 * own and fold that map into runs. They then go row by row: find the matching row, flipped top to
 * bottom, and convert or clear one run at a time. Places with nothing under them are written as
 * zeros, so the area being filled keeps none of its old content. The calls share no state beyond
 * the buffers passed in.
 */
#include "pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace skyfork::openfx {
namespace {

size_t PixelSize(Depth depth) {
    return depth == Depth::Byte ? 4 : 4 * sizeof(float);
}

// The start of row y, which must lie within the image's bounds. The product is signed, so a
// negative rowBytes steps backwards: with y1 = 10 and rowBytes = -400, row 12 starts 800 bytes
// before data.
const uint8_t* RowOf(const HostImage& image, int32_t y) {
    return static_cast<const uint8_t*>(image.data) +
           static_cast<ptrdiff_t>(y - image.bounds.y1) * image.rowBytes;
}

uint8_t* RowOf(const HostImage& image, int32_t y, int32_t x) {
    return static_cast<uint8_t*>(image.data) + static_cast<ptrdiff_t>(y - image.bounds.y1) * image.rowBytes +
           static_cast<ptrdiff_t>(x - image.bounds.x1) * static_cast<ptrdiff_t>(PixelSize(image.depth));
}

// Adding a / 2 rounds to the nearest level: c = 64 at a = 128 gives (16320 + 64) / 128 = 128. A
// colour above its alpha would pass 255 and is held there: 200 at 100 gives 510, then 255.
uint8_t Unpremultiply(uint8_t c, uint8_t a) {
    if (a == 0) return 0;
    return static_cast<uint8_t>(std::min(255, (c * 255 + a / 2) / a));
}

// A stretch of count pixels on one side whose pixels on the other side lie
// side by side from `from` on: copied in one pass. from < 0: no pixel there
// (transparent).
struct Run {
    int32_t first;
    int32_t from;
    int32_t count;
};

// The runs of a column map: to[i] is the other side's column of column i,
// used where it lies within lo .. hi - 1.
std::vector<Run> RunsOf(const std::vector<int32_t>& to, int32_t lo, int32_t hi) {
    // Columns 4, 5, 6, 9, 20 with lo = 4 and hi = 10 give {0, 4, 3}, {3, 9, 1} and {4, -1, 1}. A
    // repeated column does not follow its neighbour, so 0, 0, 1, 1 breaks into {0, 0, 1}, {1, 0,
    // 2} and {3, 1, 1}.
    std::vector<Run> runs;
    for (int32_t i = 0; i < static_cast<int32_t>(to.size()); ++i) {
        const int32_t from = to[static_cast<size_t>(i)] >= lo && to[static_cast<size_t>(i)] < hi
                                 ? to[static_cast<size_t>(i)]
                                 : -1;
        if (!runs.empty()) {
            Run& last = runs.back();
            const bool follows = from < 0 ? last.from < 0 : last.from >= 0 && from == last.from + last.count;
            if (follows) {
                ++last.count;
                continue;
            }
        }
        runs.push_back(Run{i, from, 1});
    }
    return runs;
}

// count host pixels (RGBA, bytes or floats, straight or premultiplied) into
// the effect's straight ARGB.
void ReadPixels(const HostImage& image, const uint8_t* px, int32_t count, uint8_t* argb) {
    if (image.depth == Depth::Byte && !image.premultiplied) {
        standalone::PixelsToArgb(standalone::PixelOrder::Rgba, px, argb, static_cast<size_t>(count));
        return;
    }
    if (image.depth == Depth::Byte) {
        for (int32_t i = 0; i < count; ++i, px += 4, argb += 4) {
            const uint8_t a = px[3];
            argb[0] = a;
            argb[1] = Unpremultiply(px[0], a);
            argb[2] = Unpremultiply(px[1], a);
            argb[3] = Unpremultiply(px[2], a);
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i, px += sizeof(float) * 4, argb += 4) {
        // Copied out rather than read through a float pointer: px is a byte pointer and promises
        // no float alignment.
        float v[4];
        std::memcpy(v, px, sizeof v);
        // Divided while still in floats, before the rounding to bytes, so faint pixels keep their
        // colour precision. An alpha of zero, below zero or NaN fails the test and gives black.
        if (image.premultiplied) {
            const float a = v[3];
            for (int c = 0; c < 3; ++c)
                v[c] = a > 0 ? v[c] / a : 0.0f;
        }
        argb[0] = FloatToByte(v[3]);
        argb[1] = FloatToByte(v[0]);
        argb[2] = FloatToByte(v[1]);
        argb[3] = FloatToByte(v[2]);
    }
}

// count of the effect's ARGB pixels into host pixels (RGBA bytes or floats).
void WritePixels(const HostImage& image, const uint8_t* argb, int32_t count, uint8_t* px) {
    if (image.depth == Depth::Byte) {
        standalone::PixelsFromArgb(standalone::PixelOrder::Rgba, argb, px, static_cast<size_t>(count));
        return;
    }
    for (int32_t i = 0; i < count; ++i, argb += 4, px += sizeof(float) * 4) {
        // FloatToByte undoes this division: 128 goes out as about 0.50196 and would come back as
        // 128.
        const float v[4] = {static_cast<float>(argb[1]) / 255.0f, static_cast<float>(argb[2]) / 255.0f,
                            static_cast<float>(argb[3]) / 255.0f, static_cast<float>(argb[0]) / 255.0f};
        std::memcpy(px, v, sizeof v);
    }
}

// count transparent host pixels.
void ClearPixels(const HostImage& image, int32_t count, uint8_t* px) {
    // Zero bytes also read as 0.0f, so one fill serves both depths.
    std::memset(px, 0, static_cast<size_t>(count) * PixelSize(image.depth));
}

}  // namespace

uint8_t FloatToByte(float v) {
    if (!(v > 0.0f)) return 0;  // NaN too
    if (v >= 1.0f) return 255;
    // Halves round up: 0.5 gives 127.5, then 128. The two tests above keep the product between 0
    // and 255, so the cast loses nothing.
    return static_cast<uint8_t>(std::lround(static_cast<double>(v) * 255.0));
}

void ReadLayer(const HostImage& source, const Frame& frame, const Grid& grid, standalone::RgbaImage& layer) {
    layer.Resize(frame.width, frame.height);
    const size_t rowBytes = static_cast<size_t>(frame.width) * 4;
    // The layer still has its full size here, wholly transparent, and the column and row lookups
    // below never meet an empty grid.
    if (source.data == nullptr || grid.bounds.width() <= 0 || grid.bounds.height() <= 0) {
        std::fill(layer.rgba.begin(), layer.rgba.end(), static_cast<uint8_t>(0));
        return;
    }
    // The host column under each full-resolution column, once per frame, as
    // runs: at full scale one run per row, copied in one pass.
    std::vector<int32_t> columns(static_cast<size_t>(frame.width));
    for (int32_t x = 0; x < frame.width; ++x)
        columns[static_cast<size_t>(x)] = grid.bounds.x1 + HostColumn(x, grid.scaleX, grid.bounds.width());
    const std::vector<Run> runs = RunsOf(columns, source.bounds.x1, source.bounds.x2);
    const size_t pixelSize = PixelSize(source.depth);
    for (int32_t y = 0; y < frame.height; ++y) {
        uint8_t* out = layer.rgba.data() + static_cast<size_t>(y) * rowBytes;
        // Effect rows count from the top and host rows from the bottom, so the scaled row is
        // flipped within the grid's height before y1 is added.
        const int32_t fromTop = HostColumn(y, grid.scaleY, grid.bounds.height());
        const int32_t hostY = grid.bounds.y1 + FlipRow(fromTop, grid.bounds.height());
        if (hostY < source.bounds.y1 || hostY >= source.bounds.y2) {
            std::memset(out, 0, rowBytes);
            continue;
        }
        const uint8_t* row = RowOf(source, hostY);
        for (const Run& run : runs) {
            uint8_t* at = out + static_cast<size_t>(run.first) * 4;
            if (run.from < 0) {
                std::memset(at, 0, static_cast<size_t>(run.count) * 4);
            } else {
                ReadPixels(source,
                           row + static_cast<ptrdiff_t>(run.from - source.bounds.x1) *
                                     static_cast<ptrdiff_t>(pixelSize),
                           run.count, at);
            }
        }
    }
}

void WriteWindow(const standalone::ConstRgbaView& rendered, int n, const Grid& grid, const PixelRect& window,
                 const HostImage& dest) {
    // x2 and y2 are exclusive: a window of 0 to 100 over a dest of 40 to 200 leaves columns 40 to
    // 99.
    const PixelRect area{std::max(window.x1, dest.bounds.x1), std::max(window.y1, dest.bounds.y1),
                         std::min(window.x2, dest.bounds.x2), std::min(window.y2, dest.bounds.y2)};
    if (dest.data == nullptr || area.x1 >= area.x2 || area.y1 >= area.y2) return;
    // The effect's column under each host column of the area (-1 outside the
    // frame), as runs: pixel for pixel at the scale 1/n, one run per row.
    std::vector<int32_t> columns(static_cast<size_t>(area.width()));
    for (int32_t x = area.x1; x < area.x2; ++x) {
        columns[static_cast<size_t>(x - area.x1)] =
            x >= grid.bounds.x1 && x < grid.bounds.x2
                ? EffectColumn(x - grid.bounds.x1, grid.scaleX, n, rendered.width)
                : -1;
    }
    const std::vector<Run> runs = RunsOf(columns, 0, rendered.width);
    const size_t pixelSize = PixelSize(dest.depth);
    for (int32_t y = area.y1; y < area.y2; ++y) {
        uint8_t* px = RowOf(dest, y, area.x1);
        // Window rows above or below the frame are cleared, not skipped, so the host does not see
        // what its buffer held before.
        if (y < grid.bounds.y1 || y >= grid.bounds.y2) {
            ClearPixels(dest, area.width(), px);
            continue;
        }
        const int32_t fromTop = FlipRow(y - grid.bounds.y1, grid.bounds.height());
        const uint8_t* row =
            rendered.data +
            static_cast<ptrdiff_t>(EffectColumn(fromTop, grid.scaleY, n, rendered.height)) * rendered.stride;
        // run.first counts from area.x1, which is where px already points.
        for (const Run& run : runs) {
            uint8_t* at = px + static_cast<size_t>(run.first) * pixelSize;
            if (run.from < 0)
                ClearPixels(dest, run.count, at);
            else
                WritePixels(dest, row + static_cast<ptrdiff_t>(run.from) * 4, run.count, at);
        }
    }
}

}  // namespace skyfork::openfx
