// Deep footage: the effect's 8-bit render laid back on a 16-bit plate. On a
// plate that came from 8 bits the result is the 8-bit frame exactly, widened;
// on a deep one the bolt's light is added at 16 bits and every pixel it
// leaves alone keeps the plate's own bits.
#include <gtest/gtest.h>

#include "skyfork/standalone/deep_image.h"
#include "skyfork/standalone/effect.h"
#include "support/the_effect.h"

namespace skyfork::standalone {
namespace {

// An opaque gradient with a transparent hole and a half-transparent band, so
// every branch of the blend is met.
Image Plate(int32_t width, int32_t height) {
    Image plate = Image::Transparent(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = plate.pixel(x, y);
            p[0] = x > 40 && x < 60 ? 0 : y > 50 && y < 60 ? 128 : 255;
            p[1] = static_cast<uint8_t>(x * 2);
            p[2] = static_cast<uint8_t>(y * 2);
            p[3] = static_cast<uint8_t>(255 - x);
        }
    return plate;
}

ValueSet Strike(bool composited) {
    ValueSet values(TheEffect());
    values.Apply({{"Lightning Type", "Strike", "t"},
                  {"Origin", "5,5", "t"},
                  {"Direction", "110,75", "t"},
                  {"Glow Radius", "9", "t"},
                  {"Composite on Original", composited ? "on" : "off", "t"}});
    return values;
}

TEST(DeepFootage, AnEightBitPlateGivesTheEightBitFrameWidened) {
    const Image plate = Plate(120, 80);
    std::unique_ptr<Instance> instance = TheEffect()->Open();
    for (bool composited : {true, false})
        for (int n : {1, 2, 3}) {
            SCOPED_TRACE(std::string(composited ? "composited" : "bolts alone") + ", downsample " +
                         std::to_string(n));
            Image rendered;
            Image layer = plate;
            ASSERT_TRUE(instance->Render(Strike(composited), layer, n, rendered).ok());
            const DeepImage widened = WidenArgb(plate);
            ASSERT_EQ(ReduceToArgb(widened).argb, plate.argb);
            EXPECT_EQ(CompositeDeep(widened, rendered, n, composited).rgba, WidenArgb(rendered).rgba);
        }
}

TEST(DeepFootage, TheBoltsLightAddsToTheDeepPlateAndLeavesTheRestAlone) {
    // One pixel at a time: the plate's 16 bits, the frame the effect made of
    // them rounded to 8, and what comes out.
    struct Case {
        const char* what;
        uint16_t plate[4];    // R G B A
        uint8_t rendered[4];  // A R G B
        uint16_t out[4];
    } cases[] = {
        {"untouched keeps its bits",
         {1000, 30000, 65000, 65535},
         {255, 4, 117, 253},
         {1000, 30000, 65000, 65535}},
        {"lit channels gain the light",
         {1000, 30000, 65000, 65535},
         {255, 14, 117, 255},
         {1000 + 10 * 257, 30000, 65535, 65535}},
        {"lit to white is white",
         {1000, 30000, 64000, 65535},
         {255, 255, 117, 249},
         {65535, 30000, 64000, 65535}},
        {"a plate that is not opaque takes the frame",
         {1000, 30000, 65000, 40000},
         {200, 50, 60, 70},
         {50 * 257, 60 * 257, 70 * 257, 200 * 257}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeepImage plate{1, 1, {c.plate[0], c.plate[1], c.plate[2], c.plate[3]}};
        Image rendered = Image::Transparent(1, 1);
        std::copy(c.rendered, c.rendered + 4, rendered.argb.begin());
        const DeepImage out = CompositeDeep(plate, rendered, 1, true);
        EXPECT_EQ(out.rgba, std::vector<uint16_t>(c.out, c.out + 4));
    }
    // Whole frames: off the bolt, every value of a deep plate stays.
    DeepImage plate;
    plate.width = 120;
    plate.height = 80;
    for (int i = 0; i < 120 * 80; ++i)
        plate.rgba.insert(plate.rgba.end(), {static_cast<uint16_t>(i * 7 + 3),
                                             static_cast<uint16_t>(i * 13 + 1), 12345, 65535});
    Image rendered;
    Image layer = ReduceToArgb(plate);
    ASSERT_TRUE(TheEffect()->Open()->Render(Strike(true), layer, 1, rendered).ok());
    const DeepImage lit = CompositeDeep(plate, rendered, 1, true);
    int kept = 0, lighter = 0;
    for (size_t i = 0; i < lit.rgba.size(); i += 4) {
        const bool same = std::equal(&lit.rgba[i], &lit.rgba[i] + 4, &plate.rgba[i]);
        kept += same;
        if (!same) {
            ++lighter;
            for (int c = 0; c < 3; ++c)
                EXPECT_GE(lit.rgba[i + c], plate.rgba[i + c]) << "pixel " << i / 4;
        }
    }
    EXPECT_GT(kept, 120 * 80 / 2);
    EXPECT_GT(lighter, 50);
    EXPECT_THROW(CompositeDeep(plate, rendered, 2, true), HostError);
}

}  // namespace
}  // namespace skyfork::standalone
