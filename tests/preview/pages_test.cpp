// A page renders one frame at a time: a newer request cancels the render in
// flight through the effect's abort poll, and the stale one reports so
// instead of a picture.
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "pages.h"

namespace skyfork::preview {
namespace {

// On one thread per frame and on several: the effect's threads poll too.
class Pages : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        bridge_ = std::make_unique<EffectBridge>(
            standalone::Effect::Load(SKYFORK_PLUGIN_PATH, "", standalone::RenderThreads{GetParam(), 2}), kW,
            kH);
        std::vector<Refusal> refusals;
        // A slow frame: wide glow, every fork at full strength, full detail.
        heavy_ =
            bridge_
                ->Parse({{11, "400"}, {17, "1"}, {28, "100"}, {22, "10"}, {23, "8"}, {18, "0"}}, {}, refusals)
                .values;
        light_ = bridge_->Parse({{11, "5"}}, {}, refusals).values;
        ASSERT_TRUE(refusals.empty()) << refusals.front().message;
        layer_ = standalone::Image::Transparent(kW, kH);
    }
    static constexpr int32_t kW = 3840, kH = 2160;
    std::unique_ptr<EffectBridge> bridge_;
    std::optional<standalone::ValueSet> heavy_, light_;
    standalone::Image layer_;
};

TEST_P(Pages, ANewerRequestCancelsTheRenderInFlight) {
    Page page(*bridge_);
    auto stale = std::async(std::launch::async, [&] { return page.Render(*heavy_, layer_, 1); });
    // Once the heavy render (seconds on one thread) is asked for and under
    // way, ask again.
    while (page.requests() < 1)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // How soon the newer picture arrives is the browser benchmark's business
    // (scripts/bench-preview.sh); here it is enough that the stale render
    // stopped before its end, which takes seconds, on any machine and build.
    std::optional<RgbaFrame> fresh = page.Render(*light_, layer_, 4);

    EXPECT_FALSE(stale.get()) << "the stale render finished instead of being cancelled";
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->width, kW / 4);

    // The session a render was cancelled in renders the next frame whole.
    Page other(*bridge_);
    std::optional<RgbaFrame> reference = other.Render(*light_, layer_, 4);
    ASSERT_TRUE(reference);
    EXPECT_TRUE(fresh->rgba == reference->rgba);
}

INSTANTIATE_TEST_SUITE_P(Threads, Pages, ::testing::Values(1, 4));

TEST(PageRegistry, RetiresTheLeastRecentlyUsedPage) {
    EffectBridge bridge(standalone::Effect::Load(SKYFORK_PLUGIN_PATH), 64, 36);
    PageRegistry pages(bridge, 2);
    std::string a = pages.Open(), b = pages.Open();
    EXPECT_NE(a, b);
    ASSERT_TRUE(pages.Find(a));  // a is now the most recent
    std::string c = pages.Open();
    EXPECT_TRUE(pages.Find(a));
    EXPECT_FALSE(pages.Find(b));
    EXPECT_TRUE(pages.Find(c));
    EXPECT_FALSE(pages.Find(""));
}

}  // namespace
}  // namespace skyfork::preview
