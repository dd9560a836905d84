// Conversion of parameter words, the input record and the output image into
// the frame's BoltSettings.
#include "render/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "base/param_ids.h"
#include "param_array.h"

namespace skyfork {
namespace {

using test::Fixed;

// A parameter array holding the declared defaults, the input record of a
// 640 x 360 layer at full resolution and a small output view.
struct Frame : test::ParamArray {
    // The settings built from a Frame keep the addresses of this record, of the output view and of
    // the input layer's definition, so a Frame has to outlive the settings a test examines.
    HxInData in{};
    RasterView output{};

    // Parameters not set here stay zero from the base class. That includes both checkboxes, "decay
    // main core" and "main core collision only", which therefore start switched off.
    Frame() {
        defs[ParamLightningType].u.popup.value = 1;
        SetPoint(ParamOrigin, 288.0, 18.0);
        SetPoint(ParamControl, 320.0, 342.0);
        SetFixed(ParamConductivityState, 0.0);
        SetFixed(ParamCoreRadius, 2.0);
        SetFixed(ParamCoreOpacity, 75.0);
        defs[ParamCoreColor].u.color.value = HxPixel{255, 255, 255, 255};
        SetFixed(ParamGlowRadius, 50.0);
        SetFixed(ParamGlowOpacity, 50.0);
        defs[ParamGlowColor].u.color.value = HxPixel{255, 50, 50, 255};
        SetFixed(ParamAlphaObstacle, 0.0);
        SetFixed(ParamTurbulence, 1.0);
        SetFixed(ParamForking, 0.25);
        // Written as a raw word because SetFixed would round 0.3 differently: 0.3 * 65536 =
        // 19660.8 goes up to 19661, or 0x4CCD, while the default is 19660, or 0x4CCC.
        defs[ParamDecay].u.fixedSlider.value = 0x4CCC;
        defs[ParamComplexity].u.intSlider.value = 6;
        defs[ParamMinForkDistance].u.intSlider.value = 64;
        SetFixed(ParamTerminationThreshold, 100.0);
        defs[ParamFractalType].u.popup.value = 1;
        SetFixed(ParamCoreDrain, 0.0);
        SetFixed(ParamForkStrength, 70.0);
        SetFixed(ParamForkVariation, 20.0);
        // At a factor of 1/1 a point keeps its value through the conversion, so tests that leave
        // this alone can compare origins and control points directly.
        in.downsampleX = HxRational{1, 1};
        in.downsampleY = HxRational{1, 1};
        in.width = 640;
        in.height = 360;
        // Deliberately different from the 640 x 360 input record, so a layer size taken from the
        // output view by mistake would show up in DefaultsConvert.
        output.width = 64;
        output.height = 36;
    }
    // In a const member the pointer array is const as well and the non-const list() cannot be
    // called, hence the cast. The result refers back into this object, so only plain values may be
    // used once the Frame is gone.
    BoltSettings Build() const { return BuildBoltSettings(&in, const_cast<HxParamList>(pointers), &output); }
};

// One row of a table test: set changes a Frame that already holds the defaults, and check sees
// only the settings built from it afterwards.
struct Case {
    const char* name;
    std::function<void(Frame&)> set;
    std::function<void(const BoltSettings&)> check;
};

// Each case gets its own Frame, so a change made by one cannot reach the next. The frame stays
// alive until check returns because the settings point into it, and the trace adds the case name
// to any failure message.
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = std::make_unique<Frame>();
        c.set(*frame);
        auto settings = std::make_unique<BoltSettings>(frame->Build());
        c.check(*settings);
    }
}

TEST(BuildBoltSettingsTest, DefaultsConvert) {
    auto frame = std::make_unique<Frame>();
    auto s = std::make_unique<BoltSettings>(frame->Build());
    EXPECT_EQ(s->originX, 288.0f);
    EXPECT_EQ(s->originY, 18.0f);
    EXPECT_EQ(s->controlX, 320.0f);
    EXPECT_EQ(s->controlY, 342.0f);
    EXPECT_EQ(s->alphaObstacle, 0.0f);
    // The slider value 1.0 is scaled by 100.
    EXPECT_EQ(s->turbulence, 100.0f);
    EXPECT_EQ(s->noiseScale, 0.003f);
    EXPECT_EQ(s->fractalType, 1);
    EXPECT_EQ(s->octaves, 6);
    // Forking from 0 to 1 is spread over -1 to 1: 0.25 * 2 - 1 = -0.5. This holds only while
    // turbulence is not zero.
    EXPECT_EQ(s->forkThreshold, -0.5f);
    EXPECT_EQ(s->minForkDistance, 64.0f);
    // The checkbox has the opposite sense to the flag: "decay main core" is off in the Frame, and
    // off is what sets the no-decay bit.
    EXPECT_EQ(s->flags, FlagMainCoreNoDecay);
    EXPECT_EQ(s->coreDrain, 0.0f);
    // The product is formed in double and narrowed once, in the same way as the expected value,
    // which is what allows an exact comparison.
    EXPECT_EQ(s->forkStrength, static_cast<float>(70.0 * 0.01));
    EXPECT_EQ(s->forkVariation, static_cast<float>(20.0 * 0.01));
    EXPECT_EQ(s->terminationThreshold, 100.0f);
    // 0x4CCC is 19660, and 19660 / 65536 = 0.29998779296875 exactly. Comparing against 0.3 * 0.005
    // would fail.
    EXPECT_EQ(s->decayRate, 0.29998779296875 * 0.005);  // kept in double
    EXPECT_EQ(s->lightningType, 1);
    EXPECT_EQ(s->coreRadius, 2.0f);
    // Opacity is the square of the percentage as a fraction: 75 gives 0.75 * 0.75 = 0.5625, and
    // the glow's 50 gives 0.25 below.
    EXPECT_EQ(s->coreOpacity, 0.5625f);
    EXPECT_EQ(s->glowRadius, 50.0f);
    EXPECT_EQ(s->glowOpacity, 0.25f);
    EXPECT_EQ(s->layerWidth, 640.0f);
    EXPECT_EQ(s->layerHeight, 360.0f);
    EXPECT_EQ(s->downsample, 1.0f);
    // Compares addresses, not contents: the settings refer to the caller's record.
    EXPECT_EQ(s->hostInput, &frame->in);
    EXPECT_EQ(s->sampleRequest.layer, &frame->defs[ParamInputLayer]);
    EXPECT_EQ(s->sampleRequest.quality, 0);
    EXPECT_EQ(s->sampleRequest.flags, 0);
    EXPECT_EQ(s->sampleRequest.reserved[0], 0);
    EXPECT_EQ(s->sampleRequest.reserved[1], 0);
    EXPECT_EQ(s->outputImage, &frame->output);
}

TEST(BuildBoltSettingsTest, DownsampleAndPoints) {
    RunCases({
        {"half resolution doubles the points",
         [](Frame& f) {
             // Points arrive on the render's pixel grid and are divided by the factor to reach
             // full resolution: 100 / 0.5 = 200 and 10.5 / 0.5 = 21.
             f.in.downsampleX = HxRational{1, 2};
             f.in.downsampleY = HxRational{1, 2};
             f.SetPoint(ParamOrigin, 100.0, 40.0);
             f.SetPoint(ParamControl, 10.5, 0.25);
         },
         [](const BoltSettings& s) {
             EXPECT_EQ(s.originX, 200.0f);
             EXPECT_EQ(s.originY, 80.0f);
             EXPECT_EQ(s.controlX, 21.0f);
             EXPECT_EQ(s.controlY, 0.5f);
             EXPECT_EQ(s.downsample, 0.5f);
         }},
        {"vertical factor is not read",
         [](Frame& f) {
             f.in.downsampleX = HxRational{1, 2};
             // Differs from the horizontal factor so that the two can be told apart: 40 / (1/2) =
             // 80 is expected, whereas using this one would give 160.
             f.in.downsampleY = HxRational{1, 4};
             f.SetPoint(ParamOrigin, 100.0, 40.0);
         },
         [](const BoltSettings& s) {
             EXPECT_EQ(s.originY, 80.0f);
             EXPECT_EQ(s.downsample, 0.5f);
         }},
        {"a third divides in double then narrows",
         [](Frame& f) {
             f.in.downsampleX = HxRational{1, 3};
             f.SetPoint(ParamOrigin, 100.0, -7.5);
         },
         [](const BoltSettings& s) {
             // The expected value repeats the steps in order: the factor is kept in double for the
             // division, and only the quotient, about 300, becomes a float.
             EXPECT_EQ(s.originX, static_cast<float>(100.0 / (1.0 / 3.0)));
             EXPECT_EQ(s.originY, static_cast<float>(-7.5 / (1.0 / 3.0)));
             EXPECT_EQ(s.downsample, static_cast<float>(1.0 / 3.0));
         }},
        {"negative and fractional 16.16 words", [](Frame& f) { f.defs[ParamOrigin].u.point.x = -0x18000; },
         [](const BoltSettings& s) { EXPECT_EQ(s.originX, -1.5f); }},
        {"layer size is the full-resolution size of the record",
         [](Frame& f) {
             // Half resolution must leave the size alone. Unlike the points, width and height are
             // not divided by the factor.
             f.in.downsampleX = HxRational{1, 2};
             f.in.width = 1920;
             f.in.height = 1080;
         },
         [](const BoltSettings& s) {
             EXPECT_EQ(s.layerWidth, 1920.0f);
             EXPECT_EQ(s.layerHeight, 1080.0f);
         }},
    });
}

TEST(BuildBoltSettingsTest, SlidersOpacitiesAndThresholds) {
    RunCases({
        {"turbulence 0 forbids forks whatever forking says",
         [](Frame& f) {
             // Forking at 1 would give a threshold of 1 by itself, so the expected -1 can only
             // come from the zero turbulence taking precedence.
             f.SetFixed(ParamTurbulence, 0.0);
             f.SetFixed(ParamForking, 1.0);
         },
         [](const BoltSettings& s) {
             EXPECT_EQ(s.turbulence, 0.0f);
             EXPECT_EQ(s.forkThreshold, -1.0f);
         }},
        {"forking 1", [](Frame& f) { f.SetFixed(ParamForking, 1.0); },
         [](const BoltSettings& s) { EXPECT_EQ(s.forkThreshold, 1.0f); }},
        {"forking 0", [](Frame& f) { f.SetFixed(ParamForking, 0.0); },
         [](const BoltSettings& s) { EXPECT_EQ(s.forkThreshold, -1.0f); }},
        {"turbulence 2.5 scales by 100", [](Frame& f) { f.SetFixed(ParamTurbulence, 2.5); },
         [](const BoltSettings& s) { EXPECT_EQ(s.turbulence, 250.0f); }},
        {"opacities are squared fractions",
         [](Frame& f) {
             f.SetFixed(ParamCoreOpacity, 100.0);
             f.SetFixed(ParamGlowOpacity, 0.0);
         },
         [](const BoltSettings& s) {
             EXPECT_EQ(s.coreOpacity, 1.0f);
             EXPECT_EQ(s.glowOpacity, 0.0f);
         }},
        {"opacities are squared before the narrowing",
         [](Frame& f) {
             // The default fractions 0.75 and 0.5 are exact in binary and would hide the order of
             // rounding. 0.33 and 0.9 are not, so squaring before or after the narrowing gives
             // different floats.
             f.SetFixed(ParamCoreOpacity, 33.0);
             f.SetFixed(ParamGlowOpacity, 90.0);
         },
         [](const BoltSettings& s) {
             const double core = FixedToDouble(Fixed(33.0)) * 0.01;
             const double glow = FixedToDouble(Fixed(90.0)) * 0.01;
             EXPECT_EQ(s.coreOpacity, static_cast<float>(core * core));
             EXPECT_EQ(s.glowOpacity, static_cast<float>(glow * glow));
             // Squaring the narrowed fraction gives other floats for these two.
             EXPECT_NE(s.coreOpacity, static_cast<float>(core) * static_cast<float>(core));
             EXPECT_NE(s.glowOpacity, static_cast<float>(glow) * static_cast<float>(glow));
         }},
        {"termination 49.9 truncates to 49", [](Frame& f) { f.SetFixed(ParamTerminationThreshold, 49.9); },
         [](const BoltSettings& s) { EXPECT_EQ(s.terminationThreshold, 49.0f); }},
        {"termination 0.25 gives 0", [](Frame& f) { f.SetFixed(ParamTerminationThreshold, 0.25); },
         [](const BoltSettings& s) { EXPECT_EQ(s.terminationThreshold, 0.0f); }},
        {"termination 0.9999 gives 0",
         [](Frame& f) { f.defs[ParamTerminationThreshold].u.fixedSlider.value = 0xFFFF; },
         [](const BoltSettings& s) { EXPECT_EQ(s.terminationThreshold, 0.0f); }},
        {"alpha obstacle divides by 50", [](Frame& f) { f.SetFixed(ParamAlphaObstacle, -10.0); },
         [](const BoltSettings& s) { EXPECT_EQ(s.alphaObstacle, -0.2f); }},
        {"percentages of fork settings",
         [](Frame& f) {
             // These are plain fractions of 100, not squared like the opacities: 50 gives 0.5
             // rather than 0.25.
             f.SetFixed(ParamCoreDrain, 50.0);
             f.SetFixed(ParamForkStrength, 100.0);
             f.SetFixed(ParamForkVariation, 0.0);
         },
         [](const BoltSettings& s) {
             EXPECT_EQ(s.coreDrain, 0.5f);
             EXPECT_EQ(s.forkStrength, 1.0f);
             EXPECT_EQ(s.forkVariation, 0.0f);
         }},
        {"decay 100", [](Frame& f) { f.SetFixed(ParamDecay, 100.0); },
         [](const BoltSettings& s) { EXPECT_EQ(s.decayRate, 0.5); }},
        {"radii as they are",
         [](Frame& f) {
             // A raw 16.16 word: 0x28000 / 65536 = 2.5.
             f.defs[ParamCoreRadius].u.fixedSlider.value = 0x28000;
             f.SetFixed(ParamGlowRadius, 400.0);
         },
         [](const BoltSettings& s) {
             EXPECT_EQ(s.coreRadius, 2.5f);
             EXPECT_EQ(s.glowRadius, 400.0f);
         }},
        {"integer sliders",
         [](Frame& f) {
             // Integer sliders hold whole numbers, so no division by 65536 applies to them.
             f.defs[ParamComplexity].u.intSlider.value = 10;
             f.defs[ParamMinForkDistance].u.intSlider.value = 1024;
         },
         [](const BoltSettings& s) {
             EXPECT_EQ(s.octaves, 10);
             EXPECT_EQ(s.minForkDistance, 1024.0f);
         }},
    });
}

TEST(BuildBoltSettingsTest, PopupsFlagsAndColours) {
    struct TypeRow {
        int32_t popup;
        int32_t fractalType;
        int32_t lightningType;
    };
    // The same popup value goes into both parameters. For the fractal type 2 stays 2, 3 becomes 4
    // and the other values fall back to 1. The lightning type passes through unchanged, even 0 and
    // -1, except that 9 becomes 2.
    constexpr TypeRow types[] = {{1, 1, 1}, {2, 2, 2}, {3, 4, 3}, {4, 1, 4}, {5, 1, 5},  {6, 1, 6},
                                 {7, 1, 7}, {8, 1, 8}, {9, 1, 2}, {0, 1, 0}, {-1, 1, -1}};
    for (const TypeRow& row : types) {
        auto f = std::make_unique<Frame>();
        f->defs[ParamFractalType].u.popup.value = row.popup;
        f->defs[ParamLightningType].u.popup.value = row.popup;
        auto s = std::make_unique<BoltSettings>(f->Build());
        EXPECT_EQ(s->fractalType, row.fractalType) << "fractal popup " << row.popup;
        EXPECT_EQ(s->lightningType, row.lightningType) << "lightning popup " << row.popup;
    }

    struct FlagRow {
        int32_t decayMainCore;
        int32_t collisionOnly;
        int32_t flags;
    };
    // Decay off contributes 2 and collision only contributes 4, so {0, 1} gives 6. The last row
    // shows that any nonzero word, even a negative one, counts as checked.
    constexpr FlagRow flags[] = {{1, 0, 0}, {0, 1, 6}, {0, 0, 2}, {1, 1, 4}, {7, -1, 4}};
    for (const FlagRow& row : flags) {
        auto f = std::make_unique<Frame>();
        f->defs[ParamDecayMainCore].u.checkbox.value = row.decayMainCore;
        f->defs[ParamMainCoreCollisionOnly].u.checkbox.value = row.collisionOnly;
        EXPECT_EQ(f->Build().flags, row.flags)
            << "decay " << row.decayMainCore << " collision " << row.collisionOnly;
    }

    auto f = std::make_unique<Frame>();
    // The first member is alpha. The values 17 and 0 must not come through: the core always gets
    // 210 and the glow 255, while red, green and blue are copied.
    f->defs[ParamCoreColor].u.color.value = HxPixel{17, 1, 2, 3};
    f->defs[ParamGlowColor].u.color.value = HxPixel{0, 200, 100, 50};
    auto s = std::make_unique<BoltSettings>(f->Build());
    EXPECT_EQ(s->coreColor.alpha, 210);
    EXPECT_EQ(s->coreColor.red, 1);
    EXPECT_EQ(s->coreColor.green, 2);
    EXPECT_EQ(s->coreColor.blue, 3);
    EXPECT_EQ(s->glowColor.alpha, 255);
    EXPECT_EQ(s->glowColor.red, 200);
    EXPECT_EQ(s->glowColor.green, 100);
    EXPECT_EQ(s->glowColor.blue, 50);
}

TEST(BuildBoltSettingsTest, MissingOrMalformedHostDataDoesNotFail) {
    // A downsample factor that is not a positive number is read as full
    // resolution rather than scaling every point into infinity.
    constexpr HxRational factors[] = {{1, 0}, {0, 1}, {-1, 2}, {0, 0}};
    // Covers a zero denominator, a zero numerator, a negative factor and both parts zero. The
    // origin is checked too, since it is divided by the replaced factor and must stay 288.
    for (const HxRational factor : factors) {
        auto f = std::make_unique<Frame>();
        f->in.downsampleX = factor;
        auto s = std::make_unique<BoltSettings>(f->Build());
        EXPECT_EQ(s->downsample, 1.0f) << factor.num << "/" << factor.den;
        EXPECT_EQ(s->originX, 288.0f) << factor.num << "/" << factor.den;
    }

    auto f = std::make_unique<Frame>();
    // Only the pointers are cleared; the definitions still hold their defaults. An origin of 0
    // instead of 288 therefore shows that values are read through the pointer array.
    f->pointers[ParamInputLayer] = nullptr;  // no layer data
    f->pointers[ParamCoreColor] = nullptr;
    f->pointers[ParamOrigin] = nullptr;
    auto s = std::make_unique<BoltSettings>(f->Build());
    EXPECT_EQ(s->sampleRequest.layer, nullptr);
    EXPECT_EQ(s->originX, 0.0f);
    // The fixed core alpha does not depend on the parameter being present.
    EXPECT_EQ(s->coreColor.alpha, 210);
    EXPECT_EQ(s->controlX, 320.0f);

    // With no parameters at all the results match zero words: fractal popup 0 falls back to 1,
    // zero turbulence gives a threshold of -1, and an unchecked decay box sets the no-decay flag.
    auto empty = std::make_unique<BoltSettings>(BuildBoltSettings(nullptr, nullptr, nullptr));
    EXPECT_EQ(empty->downsample, 1.0f);
    EXPECT_EQ(empty->layerWidth, 0.0f);
    EXPECT_EQ(empty->hostInput, nullptr);
    EXPECT_EQ(empty->outputImage, nullptr);
    EXPECT_EQ(empty->fractalType, 1);
    EXPECT_EQ(empty->forkThreshold, -1.0f);
    EXPECT_EQ(empty->flags, FlagMainCoreNoDecay);

    // Extreme words the declarations allow.
    auto extreme = std::make_unique<Frame>();
    extreme->defs[ParamOrigin].u.point.x = INT32_MIN;
    extreme->defs[ParamOrigin].u.point.y = INT32_MAX;
    // Positive, so it is a valid factor, but about as small as 32-bit parts allow. INT32_MIN is
    // -32768.0 in 16.16, and dividing by this factor gives roughly -1.4e14, large yet well within
    // the range of a float.
    extreme->in.downsampleX = HxRational{1, 0xFFFFFFFFu};
    auto e = std::make_unique<BoltSettings>(extreme->Build());
    EXPECT_TRUE(std::isfinite(e->originX));
    EXPECT_TRUE(std::isfinite(e->originY));
}

}  // namespace
}  // namespace skyfork
