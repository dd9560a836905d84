// The plug-in's conversions at its edges, without a host: render scale to
// downsample, canonical coordinates to the effect's pixels, host grids and
// rows, float pixels, parameter identifiers and popup choices.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "geometry.h"
#include "param_map.h"
#include "pixels.h"

namespace skyfork::openfx {
namespace {

// Nearest is measured on 1 / scale, not on the scale. For 0.7 that is 1.43, which rounds to 1
// although 0.5 lies closer to 0.7 than 1 does; for 0.4 it is 2.5, which rounds up to 3. Zero,
// negative and NaN scales fall back to full resolution and count as exact.
TEST(Downsample, ExactForOneOverNNearestOtherwise) {
    struct Case {
        double scale;
        int n;
        bool exact;
    };
    const Case cases[] = {
        {1.0, 1, true},       {0.5, 2, true},  {1.0 / 3, 3, true}, {0.25, 4, true}, {0.125, 8, true},
        {0.3, 3, false},      {0.4, 3, false}, {0.45, 2, false},   {0.7, 1, false}, {2.0, 1, false},
        {1.0 / 16, 8, false}, {0.0, 1, true},  {-1, 1, true},      {NAN, 1, true},
    };
    for (const Case& c : cases) {
        // The 8 is the largest downsample allowed, so 1/16 stops there and is reported as not
        // exact.
        const Downsample d = DownsampleFor(c.scale, 8);
        EXPECT_EQ(d.n, c.n) << c.scale;
        EXPECT_EQ(d.exact, c.exact) << c.scale;
    }
}

// Here x = 228 is 128 units from the left edge, or 64 pixels of aspect 2, and y = 392 is 18 below
// the top at 410. Converting back must give the same point, and an aspect of 0 is taken as 1.
TEST(Geometry, CanonicalPointsBecomeTopDownPixels) {
    // A frame whose extent starts away from the origin, pixels twice as wide as high.
    const Frame frame = MakeFrame({100, 50, 100 + 2 * 640, 50 + 360}, 2.0);
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(frame.height, 360);
    const Pixels p = ToFramePixels(frame, 100 + 2 * 64, 50 + 360 - 18);
    EXPECT_EQ(p.x, 64);
    EXPECT_EQ(p.y, 18);
    EXPECT_EQ(ToCanonicalX(frame, p.x), 100 + 2 * 64);
    EXPECT_EQ(ToCanonicalY(frame, p.y), 50 + 360 - 18);
    EXPECT_EQ(MakeFrame({0, 0, 10, 10}, 0).pixelAspect, 1.0);
}

// 161 x 91 halves to 80.5 x 45.5 and becomes 81 x 46; a third is 53.67 x 30.33 and becomes 54 x
// 31. Rounding down would lose the last partly covered column and row.
TEST(Geometry, ScaledBoundsRoundOutwards) {
    const Frame frame = MakeFrame({0, 0, 161, 91}, 1.0);
    const PixelRect half = ScaledBounds(frame, 0.5, 0.5);
    EXPECT_EQ(half.width(), 81);
    EXPECT_EQ(half.height(), 46);
    const PixelRect third = ScaledBounds(frame, 1.0 / 3, 1.0 / 3);
    EXPECT_EQ(third.width(), 54);
    EXPECT_EQ(third.height(), 31);
}

TEST(Geometry, ColumnMapsAreTheIdentityAtOneOverN) {
    for (int n : {1, 2, 3, 7}) {
        // 1/3 and 1/7 have no exact double, so these values of n would expose a product just under
        // a whole number being cut to the column before.
        const double scale = 1.0 / n;
        for (int32_t x = 0; x < 50; ++x) {
            EXPECT_EQ(EffectColumn(x, scale, n, 50), x) << "n " << n;
            // The effect reads full-resolution column x*n: host column x.
            EXPECT_EQ(HostColumn(x * n, scale, 50), x) << "n " << n;
        }
    }
    EXPECT_EQ(EffectColumn(99, 1.0, 1, 50), 49);  // clamped
    EXPECT_EQ(HostColumn(-5, 1.0, 50), 0);
}

// Halves round up: 0.5 * 255 = 127.5 gives 128, and 1/510 scales to 0.5 and gives 1. NaN becomes
// 0.
TEST(Pixels, FloatsRoundToTheNearestLevelAndClamp) {
    struct Case {
        float in;
        uint8_t out;
    };
    const Case cases[] = {{0.0f, 0},   {1.0f, 255},         {-0.5f, 0},      {2.0f, 255},  {NAN, 0},
                          {0.5f, 128}, {128 / 255.0f, 128}, {1 / 510.0f, 1}, {0.999f, 255}};
    for (const Case& c : cases)
        EXPECT_EQ(FloatToByte(c.in), c.out) << c.in;
    // Every byte has to survive the way to float and back, or unchanged pixels would shift in a
    // float host.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(FloatToByte(static_cast<float>(b) / 255.0f), b);
}

// A 3 x 2 byte source, bottom row first in memory, read into the top-down layer.
TEST(Pixels, ReadLayerFlipsRowsOnceAndUnpremultiplies) {
    std::vector<uint8_t> mem = {
        // host row 0 (bottom)
        1,
        2,
        3,
        255,
        4,
        5,
        6,
        255,
        7,
        8,
        9,
        255,
        // host row 1 (top)
        10,
        11,
        12,
        255,
        13,
        14,
        15,
        255,
        100,
        50,
        0,
        200,
    };
    HostImage src{mem.data(), {0, 0, 3, 2}, 12, Depth::Byte, false};
    const Frame frame = MakeFrame({0, 0, 3, 2}, 1.0);
    const Grid grid{ScaledBounds(frame, 1, 1), 1, 1};
    standalone::RgbaImage layer;
    ReadLayer(src, frame, grid, layer);
    // The effect's A R G B, top row first.
    const std::vector<uint8_t> want = {255, 10, 11, 12, 255, 13, 14, 15, 200, 100, 50, 0,
                                       255, 1,  2,  3,  255, 4,  5,  6,  255, 7,   8,  9};
    EXPECT_EQ(layer.rgba, want);
    // The same memory top row first: data at the bottom row, negative row bytes.
    std::vector<uint8_t> flipped(mem.begin() + 12, mem.end());
    flipped.insert(flipped.end(), mem.begin(), mem.begin() + 12);
    HostImage down{flipped.data() + 12, {0, 0, 3, 2}, -12, Depth::Byte, false};
    ReadLayer(down, frame, grid, layer);
    EXPECT_EQ(layer.rgba, want);
    src.premultiplied = true;
    ReadLayer(src, frame, grid, layer);
    EXPECT_EQ(layer.rgba[9], 128);  // 100 * 255 / 200, rounded
    EXPECT_EQ(layer.rgba[10], 64);
}

TEST(Pixels, ASourceSmallerThanTheFrameLeavesTheRestTransparent) {
    // A 2 x 1 source at host (1, 0) in a 4 x 2 frame: one run of two pixels
    // in the bottom row, transparent around it.
    std::vector<uint8_t> mem = {10, 20, 30, 40, 50, 60, 70, 80};
    const HostImage src{mem.data(), {1, 0, 3, 1}, 8, Depth::Byte, false};
    const Frame frame = MakeFrame({0, 0, 4, 2}, 1.0);
    const Grid grid{ScaledBounds(frame, 1, 1), 1, 1};
    standalone::RgbaImage layer;
    layer.Resize(4, 2);
    std::fill(layer.rgba.begin(), layer.rgba.end(), uint8_t{99});  // last frame's
    ReadLayer(src, frame, grid, layer);
    std::vector<uint8_t> want(32, 0);
    const uint8_t inside[8] = {40, 10, 20, 30, 80, 50, 60, 70};
    std::copy(inside, inside + 8, want.begin() + 16 + 4);  // bottom row, columns 1 and 2
    EXPECT_EQ(layer.rgba, want);
}

TEST(Pixels, WriteWindowTouchesOnlyTheWindowInsideTheImage) {
    // The effect's 4 x 3 output, pixel value = its index, read back from a host image.
    standalone::RgbaImage rendered;
    rendered.Resize(4, 3);
    for (size_t i = 0; i < rendered.rgba.size(); ++i)
        rendered.rgba[i] = static_cast<uint8_t>(i / 4);
    // -1 lies outside the 0 to 1 that a written byte can give, so an untouched float is
    // recognised.
    std::vector<float> mem(4 * 3 * 4, -1.0f);
    HostImage dest{mem.data(), {0, 0, 4, 3}, 4 * 4 * sizeof(float), Depth::Float, false};
    const Frame frame = MakeFrame({0, 0, 4, 3}, 1.0);
    const Grid grid{ScaledBounds(frame, 1, 1), 1, 1};
    // Columns 1..2 of the bottom two host rows, the window running past the image.
    WriteWindow(std::as_const(rendered).view(), 1, grid, {1, -5, 3, 2}, dest);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const float got = mem[static_cast<size_t>((y * 4 + x) * 4)];
            const bool inWindow = x >= 1 && x < 3 && y < 2;
            // Host rows count from the bottom and the effect's from the top. Host pixel (1, 0) is
            // therefore effect row 2, index 2 * 4 + 1 = 9, and must read 9 / 255.
            const int fromTop = 2 - y;
            EXPECT_EQ(got, inWindow ? static_cast<float>(fromTop * 4 + x) / 255.0f : -1.0f) << x << "," << y;
        }
    }
}

// Spaces, dots and hyphens end a word and vanish, and capitals remain only at the start of later
// words. A leading digit gets a p in front, since a script name cannot begin with one, and an
// empty name still yields an identifier.
TEST(ParamMap, IdentifiersAreScriptNamesOfTheDisplayNames) {
    struct Case {
        const char* name;
        const char* id;
    };
    const Case cases[] = {{"Lightning Type", "lightningType"},
                          {"Min. Forkdistance", "minForkdistance"},
                          {"Decay Main Core", "decayMainCore"},
                          {"Composite on Original", "compositeOnOriginal"},
                          {"RGB Mode", "rgbMode"},
                          {"Two-Way", "twoWay"},
                          {"3D", "p3d"},
                          {"", "param"}};
    for (const Case& c : cases)
        EXPECT_EQ(Identifier(c.name), c.id) << c.name;
}

TEST(ParamMap, PopupSeparatorsAreNoChoicesAndGroupsAreParents) {
    // Entry 0 keeps its defaults and the group end has no counterpart, so five entries give three
    // mapped parameters.
    std::vector<standalone::ParamInfo> params(5);
    for (int i = 0; i < 5; ++i)
        params[static_cast<size_t>(i)].index = i;
    params[1].kind = standalone::ParamKind::Popup;
    params[1].displayName = "Type";
    params[1].holdsValue = true;
    params[1].items = {"A", "B", "(-", "C"};
    params[1].separator = {false, false, true, false};
    params[2].kind = standalone::ParamKind::GroupStart;
    params[2].displayName = "Look";
    params[3].kind = standalone::ParamKind::Fixed;
    params[3].displayName = "Type";  // the same name twice
    params[3].holdsValue = true;
    // The parent is given by the index of its GroupStart entry, here 2, and comes out below as
    // that group's identifier.
    params[3].group = 2;
    params[4].kind = standalone::ParamKind::GroupEnd;
    const std::vector<MappedParam> mapped = MapParams(params);
    ASSERT_EQ(mapped.size(), 3u);
    EXPECT_EQ(mapped[0].options, (std::vector<std::string>{"A", "B", "C"}));
    // Choices count from 0 without separators, items from 1 with them, so choice 2, "C", is item
    // 4. Item 3 is the separator and has no choice (-1); a choice out of range has no item (0).
    EXPECT_EQ(ItemOfChoice(mapped[0], 2), 4);
    EXPECT_EQ(ChoiceOfItem(mapped[0], 4), 2);
    EXPECT_EQ(ChoiceOfItem(mapped[0], 3), -1);
    EXPECT_EQ(ItemOfChoice(mapped[0], 3), 0);
    EXPECT_EQ(ItemOfChoice(mapped[0], -1), 0);
    EXPECT_EQ(mapped[1].id, "look");
    // Identifiers have to be unique, so the second "Type" gets a number.
    EXPECT_EQ(mapped[2].id, "type2");
    EXPECT_EQ(mapped[2].parent, "look");
}

// Components run from 0 to 1; values beyond are clamped and NaN gives 0.
TEST(ParamMap, ColourComponentsRoundTripTheirBytes) {
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(ColorByte(b / 255.0), b);
    EXPECT_EQ(ColorByte(-1), 0);
    EXPECT_EQ(ColorByte(7), 255);
    EXPECT_EQ(ColorByte(NAN), 0);
}

}  // namespace
}  // namespace skyfork::openfx
