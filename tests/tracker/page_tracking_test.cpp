// The preview page's Track on its own thread: the status as it runs and when
// done, one job at a time, and a cancel that leaves no track.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "cli/support/footage.h"
#include "point_tracking.h"
#include "support/square_clip.h"

namespace skyfork::testing {
namespace {

preview::TrackStatus WaitForEnd(preview::PointTracking& tracking) {
    for (int i = 0; i < 3000; ++i) {
        preview::TrackStatus s = tracking.Status();
        if (s.state != preview::RenderStatus::State::Running) return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return tracking.Status();
}

TEST(PageTracking, RunsAloneAndCancelsOrEndsWithEveryFrame) {
    if (std::string why = MissingFfmpeg(); !why.empty()) GTEST_SKIP() << why;
    const std::string clip = TestDir("page_tracking") + "/clip.mkv";
    ASSERT_TRUE(MakeSquareClip(clip, kLinearPath));
    const std::vector<Centre> truth = SquareCentres(clip);
    ASSERT_EQ(truth.size(), static_cast<size_t>(kClipFrames));
    standalone::TrackRequest request;
    request.input = clip;
    request.point = std::to_string(truth[40].x) + "," + std::to_string(truth[40].y) + "@40";
    const standalone::TrackPlan plan = standalone::PlanTrack(request);

    preview::PointTracking tracking;
    // ffmpeg has not given the first frame yet: the job is running, and a
    // second waits its turn; the cancel comes before any frame is found.
    ASSERT_TRUE(tracking.Start(plan, 2));
    EXPECT_FALSE(tracking.Start(plan, 3));
    tracking.Cancel();
    preview::TrackStatus cancelled = WaitForEnd(tracking);
    EXPECT_EQ(cancelled.state, preview::RenderStatus::State::Cancelled);
    EXPECT_FALSE(cancelled.track.has_value());

    ASSERT_TRUE(tracking.Start(plan, 2));
    const preview::TrackStatus done = WaitForEnd(tracking);
    ASSERT_EQ(done.state, preview::RenderStatus::State::Done) << done.message;
    EXPECT_EQ(done.index, 2);
    EXPECT_EQ(done.done, kClipFrames);
    ASSERT_TRUE(done.track.has_value());
    EXPECT_EQ(done.track->positions.size(), static_cast<size_t>(kClipFrames));
    // The status shows the longer way from frame 40, forwards, to its end.
    ASSERT_TRUE(done.frame.has_value());
    EXPECT_EQ(*done.frame, kClipFrames - 1);
    EXPECT_NEAR(done.x, truth.back().x, 3);
    EXPECT_NEAR(done.y, truth.back().y, 3);
}

}  // namespace
}  // namespace skyfork::testing
