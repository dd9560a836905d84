// Motion blur as every front-end shares it: the option's forms, the instants
// of a frame's samples, values between whole frames, and the average
// weighted by alpha.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/motion_blur.h"
#include "support/the_effect.h"

namespace skyfork::standalone {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A count alone keeps the shutter at 0.5. Counts run from 1 to 64, and the shutter must be above 0
// and at most 1.
TEST(MotionBlur, ShutterForms) {
    struct Good {
        const char* text;
        int samples;
        double shutter;
    };
    for (const Good& c :
         {Good{"1", 1, 0.5}, Good{"8", 8, 0.5}, Good{"4:1", 4, 1}, Good{"64:0.25", 64, 0.25}}) {
        Shutter s = ParseShutter(c.text);
        EXPECT_EQ(s.samples, c.samples) << c.text;
        EXPECT_EQ(s.shutter, c.shutter) << c.text;
    }
    // The list covers values just outside the limits (0, 65, 4:0, 4:1.5), halves left empty,
    // trailing characters, and a count that is not whole. Each is refused with the same hint.
    for (const char* bad : {"", "0", "65", "-2", "4:0", "4:1.5", "4:", ":0.5", "four", "4:0.5x", "4.5"}) {
        SCOPED_TRACE(bad);
        try {
            ParseShutter(bad);
            ADD_FAILURE() << "accepted";
        } catch (const ValueError& e) {
            EXPECT_THAT(e.what(), HasSubstr("use N or N:SHUTTER"));
        }
    }
}

TEST(MotionBlur, SamplesAreCentredOnTheFrame) {
    EXPECT_THAT(SampleTimes(7, {1, 0.5}), ElementsAre(7.0));
    // The open time is 0.5 frame around frame 10, from 9.75 to 10.25. It is cut into four slices
    // of 0.125 and each sample sits in the middle of its slice, so the first is 9.75 + 0.0625 =
    // 9.8125.
    EXPECT_THAT(SampleTimes(10, {4, 0.5}), ElementsAre(9.8125, 9.9375, 10.0625, 10.1875));
    // Times before frame 0 are not clamped, so the values must cope with an instant before the
    // first key.
    EXPECT_THAT(SampleTimes(0, {2, 1}), ElementsAre(-0.25, 0.25));
}

TEST(MotionBlur, ValuesBetweenFramesFollowTheKeys) {
    ValueSet values(TheEffect());
    std::vector<Track> tracks;
    AddKeyText(values, tracks, "Conductivity State@0=0");
    AddKeyText(values, tracks, "Conductivity State@8=2");
    AddKeyText(values, tracks, "Complexity@0=1");
    AddKeyText(values, tracks, "Complexity@1=4");
    AddKeyText(values, tracks, "Origin@4=100,10");
    AddKeyText(values, tracks, "Origin@5=200,30");
    const int32_t state = values.Find("Conductivity State"), complexity = values.Find("Complexity"),
                  origin = values.Find("Origin");
    ValueSet at = ValuesAtTime(values, tracks, 2.5);
    // The state rises by 2 over 8 frames, so 2.5 frames give 2.5 * 0.25 = 0.625.
    EXPECT_DOUBLE_EQ(at.Get(state).number, 0.625);
    EXPECT_EQ(at.Get(complexity).number, 4);  // held after its last key
    at = ValuesAtTime(values, tracks, 4.25);
    // Both coordinates move by the same quarter of the way: 100 + 25 = 125 and 10 + 5 = 15.
    EXPECT_DOUBLE_EQ(at.Get(origin).x, 125);
    EXPECT_DOUBLE_EQ(at.Get(origin).y, 15);
    EXPECT_EQ(ValuesAtTime(values, tracks, 0.4).Get(complexity).number, 2);  // 2.2, rounded
    EXPECT_EQ(ValuesAtTime(values, tracks, -0.2).Get(state).number, 0);      // held before the first key
    // At a whole frame the fractional and the integer lookup must agree exactly, so an unblurred
    // frame does not depend on which one is used.
    EXPECT_EQ(ValuesAtTime(values, tracks, 3).Get(state), ValuesAt(values, tracks, 3).Get(state));
}

Image Filled(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    Image image = Image::Transparent(2, 1);
    // Each pixel is four bytes with alpha first, hence the step of 4.
    for (size_t i = 0; i < image.argb.size(); i += 4) {
        image.argb[i] = a;
        image.argb[i + 1] = r;
        image.argb[i + 2] = g;
        image.argb[i + 3] = b;
    }
    return image;
}

TEST(MotionBlur, TheAverageIsWeightedByAlpha) {
    FrameAverage average;
    average.Add(Filled(255, 255, 0, 0));  // opaque red
    average.Add(Filled(128, 0, 0, 255));  // half-transparent blue
    average.Add(Filled(0, 0, 255, 0));    // transparent: its colour counts for nothing
    // Blue weighs 128 * 255 / 383, which rounds to 85, and alpha 383 / 3 rounds to 128.
    Image out = average.Result();
    // Alpha (255 + 128 + 0) / 3; colours by their alpha: red 255*255 / 383 (not 85, a plain mean).
    EXPECT_THAT(std::vector<uint8_t>(out.argb.begin(), out.argb.begin() + 4), ElementsAre(128, 170, 0, 85));
    FrameAverage empty;
    // With a total alpha of 0 there is no weight to divide by, so the result is transparent black
    // whatever colours were added.
    empty.Add(Filled(0, 9, 9, 9));
    const Image none = empty.Result();
    EXPECT_THAT(std::vector<uint8_t>(none.argb.begin(), none.argb.begin() + 4), ElementsAre(0, 0, 0, 0));
    // The first frame added fixes the size at 2 by 1, and a frame of another size is refused.
    EXPECT_THROW(average.Add(Image::Transparent(3, 1)), HostError);
}

}  // namespace
}  // namespace skyfork::standalone
