// The render command through the plug-in's exports: result codes, the early
// return, cancels, two-way strikes and determinism.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "skyfork/standalone/image.h"
#include "skyfork/standalone/param_values.h"
#include "support/param_indices.h"
#include "support/plugin_fixture.h"

namespace skyfork::test {
namespace {

using standalone::Faults;
using standalone::Image;
using standalone::Session;
using standalone::UserValues;

// The cancel tests use a height of 300 instead, because polls come a hundred points apart along a
// bolt and 120 rows would give too few.
constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;

// An opaque, textured input layer, so a copy is told apart from a fill.
Image Pattern(int32_t width, int32_t height) {
    // Alpha comes first and is 255 throughout. The casts keep the low eight bits, so x = 100 gives
    // 300 and stores 44: the ramps wrap instead of saturating, and a shifted copy does not compare
    // equal.
    Image image = Image::Transparent(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = image.pixel(x, y);
            p[0] = 255;
            p[1] = static_cast<uint8_t>(x * 3);
            p[2] = static_cast<uint8_t>(y * 5);
            p[3] = static_cast<uint8_t>(x ^ y);
        }
    }
    return image;
}

// Looks at the colour bytes as well as alpha, so a pixel with alpha 0 but leftover colour counts
// as painted.
bool AllTransparent(const Image& image) {
    for (uint8_t v : image.argb) {
        if (v != 0) return false;
    }
    return true;
}

// The output is kept whatever the code is, since the cancel tests compare partly painted frames.
struct Frame {
    HxErr result = 0;
    Image output;
};

// Renders with the defaults for the frame's size at downsample n, changed by set.
Frame RenderWith(Session& session, const std::function<void(UserValues&)>& set, const Image& input,
                 int n = 1) {
    // The order matters: defaults, then glow radius 12, then set, so that a test can replace
    // either. The fork test does so with a radius of 4. The defaults are computed from the
    // full-size input; n only comes in with ToHostValues and Render.
    UserValues values = standalone::DefaultUserValues(session.declarations(), input.width, input.height);
    values[ParamGlowRadius].number = 12;
    if (set) set(values);
    Frame frame;
    frame.result =
        session.Render(standalone::ToHostValues(session.Defaults(), values, n), input, n, frame.output);
    return frame;
}

// Uses a new session that ends with the call, for tests that need no service counts and want
// nothing left from an earlier render.
Frame RenderWith(const std::function<void(UserValues&)>& set, const Image& input, Faults faults = {}) {
    auto session = StartSession(true, faults);
    return RenderWith(*session, set, input);
}

TEST(RenderResult, PreparationFailuresAreReturnedUnchanged) {
    struct Row {
        const char* name;
        bool composite;
        Faults faults;
        HxErr expected;
    };
    // Compositing asks for the copy, no compositing for the fill. A fault armed on the service
    // that is not asked for must give 0. The codes 77 and 78 differ, so an exchanged or fixed code
    // fails the comparison.
    Faults copyFails;
    copyFails.copyImage = 77;
    Faults fillFails;
    fillFails.fillImage = 78;
    const Row rows[] = {
        {"copy refused", true, copyFails, 77},
        {"fill refused", false, fillFails, 78},
        {"copy refused but not asked for", false, copyFails, 0},
        {"fill refused but not asked for", true, fillFails, 0},
    };
    for (const Row& row : rows) {
        auto session = StartSession(true, row.faults);
        // Starts the counts again after set-up, so that they cover the render alone.
        session->ResetCounts();
        const Frame frame = RenderWith(
            *session, [&](UserValues& v) { v[ParamCompositeOnOriginal].number = row.composite ? 1 : 0; },
            Pattern(kWidth, kHeight));
        EXPECT_EQ(frame.result, row.expected) << row.name;
        if (row.expected != 0) {
            // Nothing after the failed preparation: no generation, no painting.
            EXPECT_EQ(session->counts().hostSqrt, 0) << row.name;
            EXPECT_EQ(session->counts().pollAbort, 0) << row.name;
        }
    }
}

TEST(RenderResult, BothOpacitiesZeroReturnThePreparedOutputAtOnce) {
    const Image input = Pattern(kWidth, kHeight);
    // Without compositing the prepared output is the transparent fill, with it the copy of the
    // input. Both must come back untouched when neither pass has anything to paint.
    for (int composite = 0; composite <= 1; ++composite) {
        auto session = StartSession();
        session->ResetCounts();
        const Frame frame = RenderWith(
            *session,
            [&](UserValues& v) {
                v[ParamCoreOpacity].number = 0;
                v[ParamGlowOpacity].number = 0;
                v[ParamCompositeOnOriginal].number = composite;
                v[ParamTurbulence].number = 2;  // nothing of it may run
            },
            input);
        EXPECT_EQ(frame.result, 0);
        if (composite != 0) {
            EXPECT_EQ(frame.output.argb, input.argb) << "the copy of the input layer must stay";
        } else {
            EXPECT_TRUE(AllTransparent(frame.output));
        }
        // Square roots stand for generating the bolt and polls for painting it, so zero of both
        // places the return before either.
        EXPECT_EQ(session->counts().hostSqrt, 0) << "composite " << composite;
        EXPECT_EQ(session->counts().pollAbort, 0) << "composite " << composite;
    }
}

TEST(RenderResult, OneOpacityAboveZeroStillPaints) {
    const Image empty = Image::Transparent(kWidth, kHeight);
    const Frame glowOnly = RenderWith([](UserValues& v) { v[ParamCoreOpacity].number = 0; }, empty);
    const Frame coreOnly = RenderWith([](UserValues& v) { v[ParamGlowOpacity].number = 0; }, empty);
    EXPECT_EQ(glowOnly.result, 0);
    EXPECT_EQ(coreOnly.result, 0);
    EXPECT_FALSE(AllTransparent(glowOnly.output));
    EXPECT_FALSE(AllTransparent(coreOnly.output));
    EXPECT_NE(glowOnly.output.argb, coreOnly.output.argb);
}

// A peak alpha below 2 of 255 skips the pass: the glow flips between 8.85 and
// 8.86 percent, the core between 9.75 and 9.76 percent.
TEST(RenderResult, OpacityThresholdsOfThePasses) {
    struct Row {
        int opacityIndex;
        int otherIndex;
        double percent;
        bool painted;
    };
    const Row rows[] = {
        {ParamGlowOpacity, ParamCoreOpacity, 8.85, false},
        {ParamGlowOpacity, ParamCoreOpacity, 8.86, true},
        {ParamCoreOpacity, ParamGlowOpacity, 9.75, false},
        {ParamCoreOpacity, ParamGlowOpacity, 9.76, true},
    };
    const Image empty = Image::Transparent(kWidth, kHeight);
    for (const Row& row : rows) {
        const Frame frame = RenderWith(
            [&](UserValues& v) {
                v[row.opacityIndex].number = row.percent;
                // With the other pass at zero and a transparent input, a non-zero byte can only
                // come from the pass under test.
                v[row.otherIndex].number = 0;
            },
            empty);
        EXPECT_EQ(frame.result, 0);
        EXPECT_EQ(!AllTransparent(frame.output), row.painted)
            << (row.opacityIndex == ParamGlowOpacity ? "glow " : "core ") << row.percent << "%";
    }
}

// A main bolt of at least 200 points: the core pass polls after points 99 and
// 199, the glow pass (radius 12, below 30) likewise.
void LongStraightBolt(UserValues& v) {
    // Starting at the top edge without turbulence, the vertical bolt runs straight down, so its
    // point count follows from the height. The cancel test uses 300 rows, which makes three polls
    // in each pass and six in the frame.
    v[ParamLightningType].number = LightningVertical;
    v[ParamOrigin].x = 80;
    v[ParamOrigin].y = 0;
    v[ParamTurbulence].number = 0;
}

TEST(RenderCancel, TheCodeOfTheCancellingPollIsReturnedAndNothingMoreIsPainted) {
    const Image input = Image::Transparent(kWidth, 300);
    auto full = StartSession();
    full->ResetCounts();
    const Frame whole = RenderWith(*full, LongStraightBolt, input);
    ASSERT_EQ(whole.result, 0);
    // Core: points 99, 199, 299; glow: the same.
    ASSERT_EQ(full->counts().pollAbort, 6);

    Image previous;
    // Each k has a code of its own, so a cancel at poll 3 must return 43 and a fixed code would
    // fail. The uncancelled run above polled six times, so each k here names a poll that does take
    // place.
    for (int k = 1; k <= 6; ++k) {
        Faults faults;
        faults.cancelAtPoll = k;
        faults.cancelCode = 40 + k;
        // Read before the session starts, so that handles from its set-up are covered too. The
        // session in full is still alive and weighs the same in both readings.
        const int64_t handlesBefore = Session::LiveHandles();
        auto session = StartSession(true, faults);
        session->ResetCounts();
        const Frame frame = RenderWith(*session, LongStraightBolt, input);
        EXPECT_EQ(frame.result, 40 + k) << "cancel at poll " << k;
        EXPECT_EQ(session->counts().pollAbort, k) << "no poll after the cancelling one";
        // Every later cancel paints strictly more, and none reaches the full frame.
        EXPECT_NE(frame.output.argb, whole.output.argb) << "cancel at poll " << k;
        if (k > 1) {
            EXPECT_NE(frame.output.argb, previous.argb) << "cancel at poll " << k;
        }
        previous = frame.output;
        // Tear-down must come before the second reading, because the session is still in scope and
        // would otherwise be counted while set up.
        EXPECT_EQ(session->GlobalTeardown(), 0);
        EXPECT_EQ(Session::LiveHandles(), handlesBefore);
    }
}

TEST(RenderCancel, CancelInTheFirstPassOfATwoWayStrikeEndsTheFrame) {
    const Image input = Image::Transparent(kWidth, 300);
    auto set = [](UserValues& v) {
        v[ParamLightningType].number = LightningTwoWayStrike;
        v[ParamOrigin].x = 80;
        v[ParamOrigin].y = 0;
        v[ParamControl].x = 80;
        v[ParamControl].y = 299;
        v[ParamTurbulence].number = 0;
    };
    auto full = StartSession();
    full->ResetCounts();
    ASSERT_EQ(RenderWith(*full, set, input).result, 0);
    const int fullPolls = full->counts().pollAbort;
    // Gives the last check its meaning: two bolts, two passes and at least two polls in each make
    // 8. If the whole frame polled only once, a count of 1 after the cancel would prove nothing.
    ASSERT_GE(fullPolls, 8) << "two long bolts, each polling in both passes";

    Faults faults;
    faults.cancelAtPoll = 1;
    faults.cancelCode = 9;
    auto session = StartSession(true, faults);
    session->ResetCounts();
    const Frame frame = RenderWith(*session, set, input);
    EXPECT_EQ(frame.result, 9);
    EXPECT_EQ(session->counts().pollAbort, 1) << "the second pass must not start";
}

TEST(RenderPasses, TwoWayStrikeIsAStrikeBackOverAStrikeThere) {
    // The second pass paints the strike from the second point back to the
    // origin, with the same noise and offset, over the first pass's output.
    const Image empty = Image::Transparent(kWidth, kHeight);
    auto points = [](UserValues& v, double ox, double oy, double cx, double cy) {
        v[ParamOrigin].x = ox;
        v[ParamOrigin].y = oy;
        v[ParamControl].x = cx;
        v[ParamControl].y = cy;
        v[ParamConductivityState].number = 3.25;
    };
    const Frame twoWay = RenderWith(
        [&](UserValues& v) {
            v[ParamLightningType].number = LightningTwoWayStrike;
            points(v, 30, 10, 120, 110);
        },
        empty);
    const Frame there = RenderWith(
        [&](UserValues& v) {
            v[ParamLightningType].number = LightningStrike;
            points(v, 30, 10, 120, 110);
        },
        empty);
    const Frame back = RenderWith(
        [&](UserValues& v) {
            v[ParamLightningType].number = LightningStrike;
            // Compositing starts the output as a copy of the input layer. With the first strike's
            // frame as that layer and the end points swapped, this render begins where the second
            // pass of the two-way strike does.
            v[ParamCompositeOnOriginal].number = 1;
            points(v, 120, 110, 30, 10);
        },
        there.output);
    ASSERT_EQ(twoWay.result, 0);
    ASSERT_EQ(back.result, 0);
    // Shows that the second strike left a mark; without it the equality below could hold with no
    // strike back painted in either frame.
    EXPECT_NE(twoWay.output.argb, there.output.argb);
    EXPECT_EQ(twoWay.output.argb, back.output.argb);
}

TEST(RenderDeterminism, SameValuesGiveIdenticalBytes) {
    const Image input = Pattern(kWidth, kHeight);
    auto set = [](UserValues& v) {
        v[ParamForking].number = 0.9;
        v[ParamMinForkDistance].number = 16;
        v[ParamConductivityState].number = 7.3;
        v[ParamCompositeOnOriginal].number = 1;
    };
    auto session = StartSession();
    // The second render in the same session shows that nothing carries over between frames; the
    // third, in a new session, shows that the result does not depend on the session's past.
    const Frame first = RenderWith(*session, set, input);
    const Frame again = RenderWith(*session, set, input);
    const Frame fresh = RenderWith(set, input);
    ASSERT_EQ(first.result, 0);
    EXPECT_EQ(first.output.argb, again.output.argb);
    EXPECT_EQ(first.output.argb, fresh.output.argb);
    // With compositing on, three bare copies of the input would also equal each other, so the
    // frame must differ from its input.
    EXPECT_NE(first.output.argb, input.argb);

    const Frame other = RenderWith(
        [&](UserValues& v) {
            set(v);
            v[ParamConductivityState].number = 7.4;
        },
        input);
    EXPECT_NE(first.output.argb, other.output.argb) << "the conductivity state must move the bolt";
}

TEST(RenderFork, AFullQueueStillRendersAndStaysWithinItsSeeds) {
    // Forking at every chance with strong forks overfills the 100 seeds; the
    // dropped forks must not be written anywhere (the sanitizer build watches).
    const Image empty = Image::Transparent(640, 480);
    auto session = StartSession();
    const Frame frame = RenderWith(
        *session,
        [](UserValues& v) {
            v[ParamForking].number = 1;
            v[ParamMinForkDistance].number = 8;
            v[ParamForkStrength].number = 100;
            v[ParamForkVariation].number = 0;
            v[ParamCoreRadius].number = 1;
            v[ParamGlowRadius].number = 4;
        },
        empty);
    EXPECT_EQ(frame.result, 0);
    EXPECT_FALSE(AllTransparent(frame.output));
}

TEST(RenderDownsample, HalfResolutionFrameHasTheLayerSizeOverTwo) {
    const Image input = Image::Transparent(161, 121);
    auto session = StartSession();
    // nullptr makes an empty std::function, which RenderWith skips, so only the glow radius
    // departs from the defaults.
    const Frame frame = RenderWith(*session, nullptr, input, 2);
    EXPECT_EQ(frame.result, 0);
    // Halves are rounded up: 161 / 2 is 80.5 and gives 81, 121 / 2 is 60.5 and gives 61.
    // Truncation would give 80 and 60, which an even-sized layer could not tell apart.
    EXPECT_EQ(frame.output.width, 81);
    EXPECT_EQ(frame.output.height, 61);
    EXPECT_FALSE(AllTransparent(frame.output));
}

}  // namespace
}  // namespace skyfork::test
