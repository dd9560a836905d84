// The render path: the layer and output at a downsample factor, the input
// record, image preparation, sampling, cancelling and the argument checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "skyfork/standalone/testing.h"
#include "support/fake.h"

namespace skyfork::standalone {
namespace {

using test::FakePluginPath;

// Every pixel different: A = 255 - x, R = x, G = y, B = x + y.
Image Gradient(int32_t width, int32_t height) {
    // The casts keep the low byte, so columns stay distinguishable only up to x = 255. The widest
    // image made here has 130 columns, where the last pixel has A = 126 and R = 129.
    Image image = Image::Transparent(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = image.pixel(x, y);
            p[0] = static_cast<uint8_t>(255 - x);
            p[1] = static_cast<uint8_t>(x);
            p[2] = static_cast<uint8_t>(y);
            p[3] = static_cast<uint8_t>(x + y);
        }
    }
    return image;
}

// Gives each test its own loaded plug-in and a session that is ready to render. The fake control
// block is how a test scripts the effect beforehand and reads back what the effect was handed.
class RenderTest : public ::testing::Test {
protected:
    // The order matters: the fake is reset before the effect runs its first command, and
    // Defaults() throws until ParamsSetup has filled the parameter store. A failed ASSERT here
    // makes GoogleTest skip the test body, so no test renders with half-built values.
    void SetUp() override {
        fake = &test::ResetFake();
        ASSERT_EQ(session.GlobalSetup(), 0);
        ASSERT_EQ(session.ParamsSetup(), 0);
        values = session.Defaults();
        values[20].u.checkbox.value = 1;  // composite: the output is a copy of the layer
    }

    // Declared before the session, which is built from it. Members are destroyed in reverse order,
    // so the plug-in is still loaded when the session's destructor runs the effect's teardown.
    Plugin plugin{FakePluginPath("good")};
    Session session{plugin};
    FakeControl* fake = nullptr;
    ParamValues values;
};

TEST_F(RenderTest, LayerAndOutputFollowTheDownsampleFactor) {
    struct Case {
        int32_t width, height;
        int n;
        int32_t layerWidth, layerHeight;
    };
    // Layer sizes round up, (size + n - 1) / n: width 5 at 1/2 gives 6 / 2 = 3, and width 130 at
    // 1/64 gives 193 / 64 = 3. Sizes that divide evenly, such as 6 x 4 at 1/2, stay exact, and 1 x
    // 1 never shrinks to nothing.
    const Case cases[] = {
        {5, 3, 1, 5, 3}, {5, 3, 2, 3, 2}, {5, 3, 3, 2, 1}, {7, 7, 3, 3, 3},
        {6, 4, 2, 3, 2}, {1, 1, 2, 1, 1}, {9, 2, 4, 3, 1}, {130, 3, 64, 3, 1},
    };
    for (const Case& c : cases) {
        const Image input = Gradient(c.width, c.height);
        Image output;
        ASSERT_EQ(session.Render(values, input, c.n, output), 0);
        const std::string what =
            std::to_string(c.width) + "x" + std::to_string(c.height) + " at 1/" + std::to_string(c.n);
        EXPECT_EQ(output.width, c.layerWidth) << what;
        EXPECT_EQ(output.height, c.layerHeight) << what;
        EXPECT_EQ(fake->layer.width, c.layerWidth) << what;
        EXPECT_EQ(fake->layer.height, c.layerHeight) << what;
        EXPECT_EQ(fake->output.width, c.layerWidth) << what;
        EXPECT_EQ(fake->output.height, c.layerHeight) << what;
        // The input record keeps the full size and states the reduction as the fraction 1/n, while
        // the layer and output records hold the reduced size.
        EXPECT_EQ(fake->in.width, c.width) << what;
        EXPECT_EQ(fake->in.height, c.height) << what;
        EXPECT_EQ(fake->in.downsampleX.num, 1) << what;
        EXPECT_EQ(fake->in.downsampleX.den, static_cast<uint32_t>(c.n)) << what;
        EXPECT_EQ(fake->in.downsampleY.num, 1) << what;
        EXPECT_EQ(fake->in.downsampleY.den, static_cast<uint32_t>(c.n)) << what;
        // Asserted before the pixel loop, because the bytes compared below mean something only
        // once the copy has succeeded.
        ASSERT_EQ(fake->prepareResult, 0) << what;
        for (int32_t y = 0; y < output.height; ++y) {
            for (int32_t x = 0; x < output.width; ++x) {
                // Downsampling picks the top left pixel of each n x n block and does not average.
                // At 130 wide and 1/64, output column 2 reads input column 128, which is still
                // inside the image because sizes round up.
                EXPECT_EQ(std::memcmp(output.pixel(x, y), input.pixel(x * c.n, y * c.n), 4), 0)
                    << what << " layer pixel " << x << "," << y;
            }
        }
    }
}

TEST_F(RenderTest, OutputMayReplaceTheInput) {
    Image image = Gradient(5, 3);
    // Render overwrites the image, so the comparison below needs a copy taken beforehand.
    const Image original = image;
    ASSERT_EQ(session.Render(values, image, 2, image), 0);
    // The record still says 5 x 3 although the same object is 3 pixels wide after the call.
    EXPECT_EQ(fake->in.width, 5);
    EXPECT_EQ(fake->in.height, 3);
    ASSERT_EQ(image.width, 3);
    // The last output pixel, (2, 1), comes from input (4, 2). It would differ if the image were
    // overwritten while it was still being read.
    EXPECT_EQ(std::memcmp(image.pixel(2, 1), original.pixel(4, 2), 4), 0);
}

TEST_F(RenderTest, WithoutCompositeTheOutputIsClearedByFill) {
    values[20].u.checkbox.value = 0;
    // Starts with the wrong size and non-zero bytes, so the checks below show that Render both
    // resized and cleared it.
    Image output = Gradient(3, 3);
    ASSERT_EQ(session.Render(values, Gradient(4, 4), 1, output), 0);
    EXPECT_EQ(session.counts().fillImage, 1);
    EXPECT_EQ(session.counts().copyImage, 0);
    for (uint8_t byte : output.argb)
        ASSERT_EQ(byte, 0);
    EXPECT_EQ(output.width, 4);
}

TEST_F(RenderTest, SamplesReadTheLayerTheEffectSees) {
    const Image input = Gradient(8, 8);
    // Sample positions are 16.16 fixed point in layer pixels, not input pixels. The result is
    // preset to -1, so a 0 afterwards shows that the call was really made.
    fake->sampleCount = 3;
    fake->samples[0] = {0x10000, 0x20000, {}, -1};  // layer (1, 2) = input (2, 4)
    fake->samples[1] = {0x8000, 0, {}, -1};         // between input (0, 0) and (2, 0)
    fake->samples[2] = {4 << 16, 0, {}, -1};        // outside the 4 x 4 layer
    Image output;
    ASSERT_EQ(session.Render(values, input, 2, output), 0);
    EXPECT_EQ(fake->samples[0].result, 0);
    EXPECT_EQ(fake->samples[0].pixel.red, 2);
    EXPECT_EQ(fake->samples[0].pixel.green, 4);
    // Halfway between red 0 and 2 is 1, and halfway between alpha 255 and 253 is 254.
    EXPECT_EQ(fake->samples[1].pixel.red, 1);
    EXPECT_EQ(fake->samples[1].pixel.alpha, 254);
    // The layer's columns are 0 to 3, so x = 4 finds no pixel with any weight and the result is
    // zero, not a repeat of the edge.
    EXPECT_EQ(fake->samples[2].pixel.alpha, 0);
    EXPECT_EQ(session.counts().sampleLayerPixel, 3);
    EXPECT_EQ(fake->sqrtOf2, std::sqrt(2.0));
}

TEST_F(RenderTest, PreparationFaultsEndTheRender) {
    session.faults().copyImage = 9;
    Image output;
    EXPECT_EQ(session.Render(values, Gradient(2, 2), 1, output), 9);
    // Moves the effect from the copy to the fill. The copy fault is still set, so getting 8 and
    // not 9 shows that the copy is no longer called.
    values[20].u.checkbox.value = 0;
    session.faults().fillImage = 8;
    EXPECT_EQ(session.Render(values, Gradient(2, 2), 1, output), 8);
}

TEST_F(RenderTest, CancelAtTheKthPoll) {
    fake->polls = 10;
    session.faults().cancelAtPoll = 3;
    session.faults().cancelCode = 77;
    Image output;
    EXPECT_EQ(session.Render(values, Gradient(2, 2), 1, output), 77);
    // The effect stops at the poll that reports the cancel: three of the ten polls are made.
    EXPECT_EQ(fake->pollsMade, 3);
    // Counted per render, so the next render cancels at its own third poll.
    EXPECT_EQ(session.Render(values, Gradient(2, 2), 1, output), 77);
    EXPECT_EQ(fake->pollsMade, 3);
    // Zero switches the fault off, so all ten polls run.
    session.faults().cancelAtPoll = 0;
    EXPECT_EQ(session.Render(values, Gradient(2, 2), 1, output), 0);
    EXPECT_EQ(fake->pollsMade, 10);
}

TEST_F(RenderTest, CancelFromAnotherThreadStaysUntilCleared) {
    fake->polls = 5;
    // Joined at once, so the request is certain to be in place before the render below starts.
    std::thread([this] { session.RequestCancel(); }).join();
    EXPECT_TRUE(session.cancelRequested());
    Image output;
    EXPECT_EQ(session.Render(values, Gradient(2, 2), 1, output), Session::kCancelCode);
    // The request is already pending, so the first poll ends the render.
    EXPECT_EQ(fake->pollsMade, 1);
    // Ending a render does not consume the request. Without ClearCancel the next one is cancelled
    // too.
    EXPECT_EQ(session.Render(values, Gradient(2, 2), 1, output), Session::kCancelCode);
    session.ClearCancel();
    EXPECT_EQ(session.Render(values, Gradient(2, 2), 1, output), 0);
    EXPECT_EQ(fake->pollsMade, 5);
}

TEST_F(RenderTest, ArgumentsAreCheckedBeforeTheEffectIsCalled) {
    Image output;
    const Image input = Gradient(4, 4);
    // Factors 1 to 64 are accepted; 0, 65 and a negative one are tried here, and 64 itself renders
    // at the end of the test.
    EXPECT_THROW(session.Render(values, input, 0, output), HostError);
    EXPECT_THROW(session.Render(values, input, 65, output), HostError);
    EXPECT_THROW(session.Render(values, input, -2, output), HostError);
    EXPECT_THROW(session.Render(values, Image{}, 1, output), HostError);
    Image wide;
    wide.width = 16385;
    wide.height = 1;
    // The buffer matches the stated size, so the width alone is the reason for the refusal.
    wide.argb.assign(static_cast<size_t>(16385) * 4, 0);
    EXPECT_THROW(session.Render(values, wide, 1, output), HostError);
    Image inconsistent = Gradient(4, 4);
    // One byte short of 4 x 4 x 4 = 64.
    inconsistent.argb.pop_back();
    EXPECT_THROW(session.Render(values, inconsistent, 1, output), HostError);
    ParamValues few(values.begin(), values.begin() + 10);
    EXPECT_THROW(session.Render(few, input, 1, output), HostError);
    // The seven refusals above never reached the effect. The valid call that follows shows that
    // the counter does move.
    EXPECT_EQ(fake->renders, 0);
    ASSERT_EQ(session.Render(values, input, 64, output), 0);
    EXPECT_EQ(fake->renders, 1);
}

TEST(Downsample, SizesAndPixels) {
    const Image full = Gradient(5, 3);
    const Image half = Downsample(full, 2);
    ASSERT_EQ(half.width, 3);
    ASSERT_EQ(half.height, 2);
    EXPECT_EQ(half.pixel(2, 1)[1], 4);  // input (4, 2)
    EXPECT_EQ(half.pixel(2, 1)[2], 2);
    const Image same = Downsample(full, 1);
    EXPECT_EQ(same.argb, full.argb);
    EXPECT_THROW(Downsample(full, 0), HostError);
    Image broken = full;
    // Six columns would need 6 x 3 x 4 = 72 bytes but the buffer holds 60. The check applies even
    // at factor 1, where the result is a plain copy.
    broken.width = 6;
    EXPECT_THROW(Downsample(broken, 1), HostError);
}

}  // namespace
}  // namespace skyfork::standalone
