// Y'CbCr frames as live hosts hand them: seen as ARGB by the host's own
// matrix, and written back only where a render changed a pixel.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/yuv.h"
#include "support/the_effect.h"

namespace skyfork::standalone {
namespace {

// BT.709 in the limited range, as OBS gives it: luma 16 to 235, chroma 16
// to 240 about 128, each a byte over 255.
YuvMatrix Bt709Limited() {
    const double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
    const double ys = 255.0 / 219.0, cs = 255.0 / 224.0;
    const double y0 = 16.0 / 255.0, c0 = 128.0 / 255.0;
    // r = y' + 2(1-kr) cr', b = y' + 2(1-kb) cb', g from the two.
    const double rCr = 2 * (1 - kr) * cs, bCb = 2 * (1 - kb) * cs;
    const double gCb = -bCb * kb / kg, gCr = -rCr * kr / kg;
    YuvMatrix m;
    const double rows[3][3] = {{ys, 0, rCr}, {ys, gCb, gCr}, {ys, bCb, 0}};
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k)
            m.m[r * 4 + k] = static_cast<float>(rows[r][k]);
        m.m[r * 4 + 3] = static_cast<float>(-(rows[r][0] * y0 + rows[r][1] * c0 + rows[r][2] * c0));
    }
    m.m[15] = 1;
    return m;
}

// The Y'CbCr bytes of an R'G'B' colour under Bt709Limited.
struct Sample {
    uint8_t y, cb, cr;
};
Sample Encode(uint8_t r, uint8_t g, uint8_t b) {
    const double kr = 0.2126, kb = 0.0722;
    const double y = kr * r / 255.0 + (1 - kr - kb) * g / 255.0 + kb * b / 255.0;
    const double cb = (b / 255.0 - y) / (2 * (1 - kb)), cr = (r / 255.0 - y) / (2 * (1 - kr));
    return {static_cast<uint8_t>(std::lround(16 + 219 * y)),
            static_cast<uint8_t>(std::lround(128 + 224 * cb)),
            static_cast<uint8_t>(std::lround(128 + 224 * cr))};
}

// A frame in a layout, its bytes owned: the left half one colour, the right
// half another, so that a chroma sample or a channel in the wrong place shows.
struct OwnedFrame {
    std::vector<uint8_t> bytes[3];
    YuvFrame frame;
};
OwnedFrame TwoColours(YuvLayout layout, int32_t w, int32_t h, Sample left, Sample right) {
    OwnedFrame f;
    f.frame.layout = layout;
    f.frame.width = w;
    f.frame.height = h;
    const bool packed = layout == YuvLayout::Yuy2 || layout == YuvLayout::Uyvy;
    const int across = layout == YuvLayout::I444 ? 1 : 2;
    const int down = layout == YuvLayout::I420 || layout == YuvLayout::Nv12 ? 2 : 1;
    const int32_t cw = (w + across - 1) / across, ch = (h + down - 1) / down;
    const int pad = 3;  // rows further apart than they hold
    auto plane = [&](int p, ptrdiff_t rowBytes, int32_t rows) {
        f.frame.strides[p] = rowBytes + pad;
        f.bytes[p].assign(static_cast<size_t>(f.frame.strides[p] * rows), 0xEE);
        f.frame.planes[p] = f.bytes[p].data();
    };
    plane(0, packed ? ptrdiff_t(w) * 2 : w, h);
    if (layout == YuvLayout::Nv12) {
        plane(1, ptrdiff_t(cw) * 2, ch);
    } else if (!packed) {
        plane(1, cw, ch);
        plane(2, cw, ch);
    }
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const Sample& s = x < w / 2 ? left : right;
            uint8_t* row = f.frame.planes[0] + y * f.frame.strides[0];
            const int32_t cx = x / across, cy = y / down;
            switch (layout) {
                case YuvLayout::Yuy2:
                    row[x * 2] = s.y, row[cx * 4 + 1] = s.cb, row[cx * 4 + 3] = s.cr;
                    break;
                case YuvLayout::Uyvy:
                    row[x * 2 + 1] = s.y, row[cx * 4] = s.cb, row[cx * 4 + 2] = s.cr;
                    break;
                case YuvLayout::Nv12:
                    row[x] = s.y;
                    f.frame.planes[1][cy * f.frame.strides[1] + cx * 2] = s.cb;
                    f.frame.planes[1][cy * f.frame.strides[1] + cx * 2 + 1] = s.cr;
                    break;
                default:
                    row[x] = s.y;
                    f.frame.planes[1][cy * f.frame.strides[1] + cx] = s.cb;
                    f.frame.planes[2][cy * f.frame.strides[2] + cx] = s.cr;
                    break;
            }
        }
    }
    return f;
}

struct LayoutRow {
    YuvLayout layout;
    const char* name;
};
const LayoutRow kLayouts[] = {{YuvLayout::I420, "I420"}, {YuvLayout::Nv12, "NV12"},
                              {YuvLayout::Yuy2, "YUY2"}, {YuvLayout::Uyvy, "UYVY"},
                              {YuvLayout::I422, "I422"}, {YuvLayout::I444, "I444"}};

bool Near(const uint8_t* argb, int r, int g, int b, int within) {
    return argb[0] == 255 && std::abs(argb[1] - r) <= within && std::abs(argb[2] - g) <= within &&
           std::abs(argb[3] - b) <= within;
}

TEST(Yuv, EveryLayoutReadsAsTheHostsMatrixHasIt) {
    const YuvMatrix m = Bt709Limited();
    for (const LayoutRow& row : kLayouts) {
        SCOPED_TRACE(row.name);
        OwnedFrame f = TwoColours(row.layout, 16, 6, Encode(200, 40, 30), Encode(20, 90, 220));
        Image argb;
        YuvToArgb(f.frame, m, argb);
        ASSERT_EQ(argb.width, 16);
        EXPECT_TRUE(Near(argb.pixel(0, 0), 200, 40, 30, 2));
        EXPECT_TRUE(Near(argb.pixel(7, 5), 200, 40, 30, 2));
        EXPECT_TRUE(Near(argb.pixel(8, 0), 20, 90, 220, 2));
        EXPECT_TRUE(Near(argb.pixel(15, 5), 20, 90, 220, 2));
    }
}

// Pixels a render left alone keep their bytes, every one; pixels it changed
// carry the new colour; a chroma sample takes the mean of what it covers.
TEST(Yuv, OnlyWhatChangedIsWrittenBack) {
    const YuvMatrix m = Bt709Limited();
    for (const LayoutRow& row : kLayouts) {
        SCOPED_TRACE(row.name);
        OwnedFrame f = TwoColours(row.layout, 16, 6, Encode(200, 40, 30), Encode(20, 90, 220));
        const OwnedFrame original = f;
        Image before, after;
        YuvToArgb(f.frame, m, before);
        after = before;
        // A 4 x 2 block of one colour, on chroma boundaries.
        for (int32_t y = 2; y < 4; ++y)
            for (int32_t x = 4; x < 8; ++x) {
                uint8_t* p = after.pixel(x, y);
                p[1] = 250, p[2] = 250, p[3] = 120;
            }
        WriteChangedPixels(before, after, m, f.frame);
        Image written;
        YuvToArgb(f.frame, m, written);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                const bool inside = y >= 2 && y < 4 && x >= 4 && x < 8;
                if (inside)
                    EXPECT_TRUE(Near(written.pixel(x, y), 250, 250, 120, 3)) << x << "," << y;
                else
                    EXPECT_EQ(0, std::memcmp(written.pixel(x, y), before.pixel(x, y), 4)) << x << "," << y;
            }
        // Byte for byte outside: the planes' padding and every sample the
        // block does not cover.
        for (int p = 0; p < 3; ++p) {
            size_t differing = 0;
            for (size_t i = 0; i < f.bytes[p].size(); ++i)
                differing += f.bytes[p][i] != original.bytes[p][i];
            const size_t most =
                p == 0 ? (row.layout == YuvLayout::Yuy2 || row.layout == YuvLayout::Uyvy ? 16 : 8)
                       : 8 * 2;  // the block's luma and, at most, chroma
            EXPECT_LE(differing, most) << "plane " << p;
        }
    }
}

// The effect over a frame: outside the bolt the frame is as it came, byte
// for byte, and the bolt shows.
TEST(Yuv, TheEffectsBoltAloneIsPaintedIn) {
    const YuvMatrix m = Bt709Limited();
    ValueSet values(TheEffect());
    values.Set("Lightning Type", "Strike");
    values.Set("Composite on Original", "on");
    values.Set("Glow Radius", "6");
    std::unique_ptr<Instance> instance = TheEffect()->Open();
    for (const LayoutRow& row : kLayouts) {
        SCOPED_TRACE(row.name);
        OwnedFrame f = TwoColours(row.layout, 64, 48, Encode(30, 40, 60), Encode(60, 30, 40));
        const OwnedFrame original = f;
        Image before, after;
        YuvToArgb(f.frame, m, before);
        ASSERT_TRUE(instance->Render(values, before, 1, after).ok());
        WriteChangedPixels(before, after, m, f.frame);
        size_t changedPixels = 0, lumaChanged = 0;
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                const bool changed = std::memcmp(before.pixel(x, y), after.pixel(x, y), 4) != 0;
                changedPixels += changed;
                const size_t at =
                    static_cast<size_t>(y * f.frame.strides[0]) + (row.layout == YuvLayout::Yuy2   ? x * 2
                                                                   : row.layout == YuvLayout::Uyvy ? x * 2 + 1
                                                                                                   : x);
                if (!changed) {
                    EXPECT_EQ(f.bytes[0][at], original.bytes[0][at]) << x << "," << y;
                }
                lumaChanged += f.bytes[0][at] != original.bytes[0][at];
            }
        EXPECT_GT(changedPixels, 50u) << "the bolt was painted";
        EXPECT_GT(lumaChanged, 50u) << "and written into the frame";
    }
}

TEST(Yuv, RefusesFramesItCannotRead) {
    const YuvMatrix m = Bt709Limited();
    OwnedFrame f = TwoColours(YuvLayout::I420, 8, 4, Encode(1, 2, 3), Encode(4, 5, 6));
    Image argb;
    YuvFrame noPlane = f.frame;
    noPlane.planes[2] = nullptr;
    EXPECT_THROW(YuvToArgb(noPlane, m, argb), HostError);
    YuvFrame shortRows = f.frame;
    shortRows.strides[0] = 7;
    EXPECT_THROW(YuvToArgb(shortRows, m, argb), HostError);
    YuvFrame tooWide = f.frame;
    tooWide.width = kMaxImageSide + 1;
    EXPECT_THROW(YuvToArgb(tooWide, m, argb), HostError);
    OwnedFrame packed = TwoColours(YuvLayout::Yuy2, 8, 4, Encode(1, 2, 3), Encode(4, 5, 6));
    packed.frame.width = 7;
    EXPECT_THROW(YuvToArgb(packed.frame, m, argb), HostError) << "two bytes a pixel come in pairs";
    YuvMatrix flat;  // every colour to the same: nothing to write back with
    EXPECT_THROW(YuvToArgb(f.frame, flat, argb), HostError);
    Image smaller = Image::Transparent(4, 4);
    YuvToArgb(f.frame, m, argb);
    EXPECT_THROW(WriteChangedPixels(smaller, argb, m, f.frame), HostError);
}

}  // namespace
}  // namespace skyfork::standalone
