/*
 * Copies pixels between a host image and the effect's 8-bit straight-alpha RGBA. ReadLayer goes
 * over the full-resolution frame and looks up the host pixel for each position; WriteWindow goes
 * over the host pixels of the window and looks up the rendered one. Both work out the column
 * lookup once before the rows, and both turn the row order over with FlipRow. ReadPixel and
 * WritePixel hide the host's depth from them.
 */
#include "pixels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace skyfork::openfx {
namespace {

size_t PixelSize(Depth depth) {
    return depth == Depth::Byte ? 4 : 4 * sizeof(float);
}

// The offset is signed, so a negative rowBytes walks back through memory. The result points at
// column bounds.x1, not at column 0.
const uint8_t* RowOf(const HostImage& image, int32_t y) {
    return static_cast<const uint8_t*>(image.data) +
           static_cast<ptrdiff_t>(y - image.bounds.y1) * image.rowBytes;
}

uint8_t* RowOf(const HostImage& image, int32_t y, int32_t x) {
    return static_cast<uint8_t*>(image.data) + static_cast<ptrdiff_t>(y - image.bounds.y1) * image.rowBytes +
           static_cast<ptrdiff_t>(x - image.bounds.x1) * static_cast<ptrdiff_t>(PixelSize(image.depth));
}

// Adding a / 2 rounds to nearest: c = 64 at a = 128 gives 16384 / 128 = 128. The cap at 255 is for
// a colour greater than its alpha, and zero alpha returns before the division.
uint8_t Unpremultiply(uint8_t c, uint8_t a) {
    if (a == 0) return 0;
    return static_cast<uint8_t>(std::min(255, (c * 255 + a / 2) / a));
}

// One source pixel as straight 8-bit RGBA.
void ReadPixel(const HostImage& image, const uint8_t* px, uint8_t* out) {
    if (image.depth == Depth::Byte) {
        std::copy(px, px + 4, out);
        if (image.premultiplied) {
            for (int c = 0; c < 3; ++c)
                out[c] = Unpremultiply(out[c], out[3]);
        }
        return;
    }
    float v[4];
    // Copied byte by byte, since px is a plain byte pointer with no promise of float alignment.
    std::copy(px, px + sizeof v, reinterpret_cast<uint8_t*>(v));
    if (image.premultiplied) {
        // The division uses alpha before it is clamped; the clamp comes last, in FloatToByte.
        // Zero, negative or NaN alpha gives black.
        const float a = v[3];
        for (int c = 0; c < 3; ++c)
            v[c] = a > 0 ? v[c] / a : 0.0f;
    }
    for (int c = 0; c < 4; ++c)
        out[c] = FloatToByte(v[c]);
}

void WritePixel(const HostImage& image, const uint8_t* rgba, uint8_t* px) {
    if (image.depth == Depth::Byte) {
        std::copy(rgba, rgba + 4, px);
        return;
    }
    float v[4];
    for (int c = 0; c < 4; ++c)
        v[c] = static_cast<float>(rgba[c]) / 255.0f;
    std::copy(reinterpret_cast<const uint8_t*>(v), reinterpret_cast<const uint8_t*>(v) + sizeof v, px);
}

bool Inside(const PixelRect& r, int32_t x, int32_t y) {
    return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2;
}

}  // namespace

uint8_t FloatToByte(float v) {
    if (!(v > 0.0f)) return 0;  // NaN too
    if (v >= 1.0f) return 255;
    return static_cast<uint8_t>(std::lround(static_cast<double>(v) * 255.0));
}

void ReadLayer(const HostImage& source, const Frame& frame, const Grid& grid, standalone::RgbaImage& layer) {
    layer.Resize(frame.width, frame.height);
    // Clearing first makes the pixels skipped below transparent, whatever the caller's layer held
    // before.
    std::fill(layer.rgba.begin(), layer.rgba.end(), static_cast<uint8_t>(0));
    if (source.data == nullptr || grid.bounds.width() <= 0 || grid.bounds.height() <= 0) return;
    // The host column under each full-resolution column, once per frame.
    std::vector<int32_t> columns(static_cast<size_t>(frame.width));
    for (int32_t x = 0; x < frame.width; ++x)
        columns[static_cast<size_t>(x)] = grid.bounds.x1 + HostColumn(x, grid.scaleX, grid.bounds.width());
    const size_t pixelSize = PixelSize(source.depth);
    for (int32_t y = 0; y < frame.height; ++y) {
        const int32_t fromTop = HostColumn(y, grid.scaleY, grid.bounds.height());
        // Layer rows count from the top and host rows from the bottom, so the row is flipped
        // before the grid's offset is added.
        const int32_t hostY = grid.bounds.y1 + FlipRow(fromTop, grid.bounds.height());
        // The grid may reach past the source image, and reading there would leave its memory.
        if (hostY < source.bounds.y1 || hostY >= source.bounds.y2) continue;
        const uint8_t* row = RowOf(source, hostY);
        uint8_t* out = layer.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.width) * 4;
        for (int32_t x = 0; x < frame.width; ++x, out += 4) {
            const int32_t hostX = columns[static_cast<size_t>(x)];
            if (hostX < source.bounds.x1 || hostX >= source.bounds.x2) continue;
            ReadPixel(
                source,
                row + static_cast<ptrdiff_t>(hostX - source.bounds.x1) * static_cast<ptrdiff_t>(pixelSize),
                out);
        }
    }
}

void WriteWindow(const standalone::ConstRgbaView& rendered, int n, const Grid& grid, const PixelRect& window,
                 const HostImage& dest) {
    const PixelRect area{std::max(window.x1, dest.bounds.x1), std::max(window.y1, dest.bounds.y1),
                         std::min(window.x2, dest.bounds.x2), std::min(window.y2, dest.bounds.y2)};
    if (dest.data == nullptr || area.x1 >= area.x2 || area.y1 >= area.y2) return;
    const uint8_t transparent[4] = {0, 0, 0, 0};
    std::vector<int32_t> columns(static_cast<size_t>(area.width()));
    for (int32_t x = area.x1; x < area.x2; ++x) {
        // Passing the grid's own y1 makes Inside test x alone; -1 marks columns outside the frame.
        columns[static_cast<size_t>(x - area.x1)] =
            Inside(grid.bounds, x, grid.bounds.y1)
                ? EffectColumn(x - grid.bounds.x1, grid.scaleX, n, rendered.width)
                : -1;
    }
    const size_t pixelSize = PixelSize(dest.depth);
    for (int32_t y = area.y1; y < area.y2; ++y) {
        uint8_t* px = RowOf(dest, y, area.x1);
        const bool rowInside = y >= grid.bounds.y1 && y < grid.bounds.y2;
        // A row outside the frame uses 0 merely to have an argument for the lookup; the row
        // pointer is then not read.
        const int32_t fromTop = rowInside ? FlipRow(y - grid.bounds.y1, grid.bounds.height()) : 0;
        const uint8_t* row =
            rendered.data +
            static_cast<ptrdiff_t>(EffectColumn(fromTop, grid.scaleY, n, rendered.height)) * rendered.stride;
        for (int32_t x = area.x1; x < area.x2; ++x, px += pixelSize) {
            const int32_t column = columns[static_cast<size_t>(x - area.x1)];
            WritePixel(dest,
                       rowInside && column >= 0 ? row + static_cast<ptrdiff_t>(column) * 4 : transparent, px);
        }
    }
}

}  // namespace skyfork::openfx
