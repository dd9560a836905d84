/*
 * Turns each reference scene into a rendered frame. A row's setter runs over the declared defaults
 * for the row's frame size, so a row lists just the values that differ. RenderGoldenCase then
 * converts the result to host values for the row's downsample factor and renders it over the layer
 * GoldenLayer builds, either a transparent one or one with an opaque disc.
 */
#include "support/golden_cases.h"

#include <gtest/gtest.h>

#include "support/param_indices.h"

namespace skyfork::test {
namespace {

using standalone::Image;
using standalone::UserValues;

constexpr int32_t kWidth = 192;
constexpr int32_t kHeight = 144;

// Defaults scaled to a small frame: a narrower glow so the bolt's shape shows.
void SmallFrame(UserValues& v) {
    v[ParamGlowRadius].number = 14;
    v[ParamCoreRadius].number = 1.5;
}

// Call this first in a setter: it also writes both radii through SmallFrame, so a glow or core
// radius set earlier would be lost.
void Type(UserValues& v, int type) {
    SmallFrame(v);
    v[ParamLightningType].number = type;
}

Image DiscLayer(int32_t width, int32_t height) {
    Image layer = Image::Transparent(width, height);
    // At 192 by 144 the centre is (96, 72) and the radius 31.68, so the disc covers rows 41 to
    // 103.
    const double cx = width * 0.5, cy = height * 0.5, r = height * 0.22;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const double dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy <= r * r) {
                uint8_t* p = layer.pixel(x, y);
                // Alpha comes first, then red, green and blue. Pixels outside the disc stay
                // transparent, which gives the obstacle cases an alpha edge.
                p[0] = 255;
                p[1] = 90;
                p[2] = 60;
                p[3] = 40;
            }
        }
    }
    return layer;
}

}  // namespace

// The name is also the stem of the reference PNG that the tests read, so renaming a row or
// changing its values needs a matching file. The first row doubles as the sample scene of the
// suite-count test.
const std::vector<GoldenCase> kGoldenCases = {
    {"direction", kWidth, kHeight, 1, false, [](UserValues& v) { Type(v, LightningDirection); }},
    {"strike", kWidth, kHeight, 1, false, [](UserValues& v) { Type(v, LightningStrike); }},
    {"breaking", kWidth, kHeight, 1, false,
     [](UserValues& v) {
         Type(v, LightningBreaking);
         v[ParamForking].number = 1;
         v[ParamMinForkDistance].number = 40;
     }},
    {"bouncey", kWidth, kHeight, 1, false,
     [](UserValues& v) {
         Type(v, LightningBouncey);
         v[ParamTurbulence].number = 1.25;
     }},
    {"separator", kWidth, kHeight, 1, false, [](UserValues& v) { Type(v, LightningSeparator); }},
    {"omni", kWidth, kHeight, 1, false,
     [](UserValues& v) {
         Type(v, LightningOmni);
         v[ParamOrigin].x = 96;
         v[ParamOrigin].y = 72;
         v[ParamControl].x = 96;
         v[ParamControl].y = 140;
     }},
    {"anywhere", kWidth, kHeight, 1, false,
     [](UserValues& v) {
         Type(v, LightningAnywhere);
         v[ParamOrigin].x = 96;
         v[ParamOrigin].y = 72;
         v[ParamControl].x = 96;
         v[ParamControl].y = 140;
     }},
    {"vertical", kWidth, kHeight, 1, false, [](UserValues& v) { Type(v, LightningVertical); }},
    {"two_way_strike", kWidth, kHeight, 1, false,
     [](UserValues& v) {
         Type(v, LightningTwoWayStrike);
         v[ParamGlowColor].color = HxPixel{255, 255, 120, 40};
     }},
    {"alpha_obstacle", kWidth, kHeight, 1, true,
     [](UserValues& v) {
         Type(v, LightningStrike);
         v[ParamAlphaObstacle].number = 10;
         v[ParamCompositeOnOriginal].number = 1;
     }},
    {"bouncey_obstacle", kWidth, kHeight, 1, true,
     [](UserValues& v) {
         Type(v, LightningBouncey);
         v[ParamAlphaObstacle].number = 10;
         v[ParamTurbulence].number = 0.5;
         v[ParamCompositeOnOriginal].number = 1;
     }},
    {"downsample_2", kWidth * 2, kHeight * 2, 2, false,
     [](UserValues& v) {
         Type(v, LightningStrike);
         // The frame is twice as wide and high as the others, so 28 and 3 double SmallFrame's 14
         // and 1.5 and keep the bolt's proportions.
         v[ParamGlowRadius].number = 28;
         v[ParamCoreRadius].number = 3;
         v[ParamConductivityState].number = 2.5;
     }},
    {"forks_of_forks", kWidth, kHeight, 1, false,
     [](UserValues& v) {
         Type(v, LightningStrike);
         v[ParamForking].number = 0.9;
         v[ParamMinForkDistance].number = 20;
         v[ParamForkStrength].number = 90;
         v[ParamForkVariation].number = 10;
         v[ParamDecayMainCore].number = 1;
         v[ParamGlowRadius].number = 8;
     }},
};

Image GoldenLayer(const GoldenCase& c) {
    // The layer keeps the full size even when the case is rendered downsampled.
    return c.obstacleLayer ? DiscLayer(c.width, c.height) : Image::Transparent(c.width, c.height);
}

Image RenderGoldenCase(standalone::Session& session, const GoldenCase& c) {
    // The session must have declared its parameters, since both the template and the user values
    // come from them.
    const standalone::ParamValues templ = session.Defaults();
    UserValues values = standalone::DefaultUserValues(session.declarations(), c.width, c.height);
    c.set(values);
    Image output;
    const HxErr r = session.Render(standalone::ToHostValues(templ, values, c.downsample), GoldenLayer(c),
                                   c.downsample, output);
    // A non-fatal check, because the function must still return an image; after a failure the
    // caller gets whatever the render left in output.
    EXPECT_EQ(r, 0) << c.name;
    return output;
}

}  // namespace skyfork::test
