// The frame driver: against a host that leaves records out, and step by step
// against the settings, noise seeding and painting it is made of.
#include "render/frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/param_ids.h"
#include "bolt_test_host.h"
#include "param_array.h"
#include "render/paint.h"
#include "render/settings.h"

namespace skyfork {
namespace {

using test::BoltTestHost;
using test::MainSeed;
using test::OwnedQueue;

TEST(RenderFrame, WithoutAnOutputImageNothingIsPreparedOrPainted) {
    BoltTestHost host;
    HxOutData out{};
    EXPECT_EQ(RenderFrame(&host.in, &out, nullptr, nullptr), HxErrMissingRecord);
    EXPECT_EQ(host.fills + host.copies, 0);
}

TEST(RenderFrame, AMissingParameterArrayReadsAsZeroWords) {
    // Composite off: the output is cleared; both opacities 0: nothing more.
    BoltTestHost host;
    host.SetImage(8, 8);
    HxOutData out{};
    EXPECT_EQ(RenderFrame(&host.in, &out, nullptr, &host.image), HxErrNone);
    EXPECT_EQ(host.fills, 1);
    EXPECT_EQ(host.copies, 0);
    EXPECT_TRUE(host.sqrtArguments.empty());
}

// A parameter array as a host hands it over: a strike with turbulence and
// forks, the colours and radii of the defaults.
struct Params : test::ParamArray {
    Params() {
        defs[ParamLightningType].u.popup.value = LightningStrike;
        SetPoint(ParamOrigin, 30.0, 10.0);
        SetPoint(ParamControl, 120.0, 110.0);
        SetFixed(ParamCoreRadius, 2.0);
        SetFixed(ParamCoreOpacity, 75.0);
        defs[ParamCoreColor].u.color.value = HxPixel{255, 255, 255, 255};
        SetFixed(ParamGlowRadius, 12.0);
        SetFixed(ParamGlowOpacity, 50.0);
        defs[ParamGlowColor].u.color.value = HxPixel{255, 50, 50, 255};
        SetFixed(ParamTurbulence, 1.0);
        SetFixed(ParamForking, 0.6);
        defs[ParamDecay].u.fixedSlider.value = 0x4CCC;
        defs[ParamComplexity].u.intSlider.value = 6;
        defs[ParamMinForkDistance].u.intSlider.value = 16;
        SetFixed(ParamTerminationThreshold, 100.0);
        defs[ParamFractalType].u.popup.value = 1;
        SetFixed(ParamForkStrength, 70.0);
        SetFixed(ParamForkVariation, 20.0);
    }
};

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;

std::vector<uint8_t> Rendered(Params& params) {
    BoltTestHost host(kWidth, kHeight);
    host.SetImage(kWidth, kHeight);
    HxOutData out{};
    EXPECT_EQ(RenderFrame(&host.in, &out, params.list(), &host.image), HxErrNone);
    return host.pixels;
}

void PaintPass(const BoltSettings& settings, const BoltSeed& first) {
    OwnedQueue queue(first);
    for (int32_t i = 0; i < queue.queue.count; ++i) {
        queue.queue.current = i;
        ASSERT_EQ(PaintBolt(queue.queue, settings), HxErrNone);
    }
}

// The frame's steps done one by one, with the noise seeded from the words given.
std::vector<uint8_t> ByHand(Params& params, uint32_t baseWord, double fraction, bool twoWay) {
    BoltTestHost host(kWidth, kHeight);
    host.SetImage(kWidth, kHeight);
    auto settings = std::make_unique<BoltSettings>(BuildBoltSettings(&host.in, params.list(), &host.image));
    SeedNoiseField(settings->noise, baseWord, 0x10000u, fraction);
    BoltSettings& s = *settings;
    const float ox = s.originX, oy = s.originY, cx = s.controlX, cy = s.controlY;
    PaintPass(s, MainSeed(ox, oy, cx, cy));
    if (twoWay) {
        s.originX = cx;
        s.originY = cy;
        s.controlX = ox;
        s.controlY = oy;
        PaintPass(s, MainSeed(cx, cy, ox, oy));
    }
    return host.pixels;
}

TEST(RenderFrame, SeedsTheNoiseFromTheConductivityStateAndPaintsTheQueueInOrder) {
    struct Row {
        const char* name;
        HxFixed word;  // "Conductivity State", 16.16
        uint32_t baseWord;
        double fraction;
    };
    // 7.3 is not a 16.16 value: its word 0x74CCD is 7.3000030517578125, so
    // s = 8.3000030517578125 and the fraction is 0.3000030517578125.
    const Row rows[] = {
        {"state 0", 0, 0x10000u, 0.0},
        {"state 2.5", 0x28000, 0x30000u, 0.5},
        {"state 7.3", 0x74CCD, 0x80000u, 0.3000030517578125},
        {"largest state", 0x7FFF0000, 0x80000000u, 0.0},
    };
    for (const Row& row : rows) {
        for (const bool twoWay : {false, true}) {
            Params params;
            params.defs[ParamConductivityState].u.fixedSlider.value = row.word;
            if (twoWay) params.defs[ParamLightningType].u.popup.value = LightningTwoWayStrike;
            const std::vector<uint8_t> rendered = Rendered(params);
            EXPECT_EQ(rendered, ByHand(params, row.baseWord, row.fraction, twoWay))
                << row.name << (twoWay ? ", two-way" : "");
            EXPECT_NE(rendered, std::vector<uint8_t>(rendered.size(), 0)) << row.name;
        }
    }
    // The comparison tells the seeding words apart.
    Params params;
    params.defs[ParamConductivityState].u.fixedSlider.value = 0x28000;
    const std::vector<uint8_t> rendered = Rendered(params);
    EXPECT_NE(rendered, ByHand(params, 0x20000u, 0.5, false)) << "the integer part without the + 1";
    EXPECT_NE(rendered, ByHand(params, 0x30000u, 0.0, false)) << "the fraction dropped";
    EXPECT_NE(rendered, ByHand(params, 0x3u, 0.5, false)) << "the base word not shifted";
}

}  // namespace
}  // namespace skyfork
