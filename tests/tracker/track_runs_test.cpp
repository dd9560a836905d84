// Tracking backwards reads the clip again in runs going back from the
// point's frame, so a point picked late in a long shot is tracked in bounded
// memory. Runs of any length must give the track that one run holding every
// frame before the point gives: on lossless video, on H.264 whose keyframes
// and B-frames put the runs' starts between keyframes (ffmpeg seeks there),
// and on a PNG sequence read frame by frame.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/support/footage.h"
#include "skyfork/standalone/tracking.h"
#include "support/square_clip.h"

namespace skyfork::testing {
namespace {

namespace sa = skyfork::standalone;

std::string PointText(const Centre& c, int frame) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f,%.3f@%d", c.x, c.y, frame);
    return text;
}

sa::PointTrack Track(const std::string& clip, const std::string& point, const std::string& frames,
                     size_t heldBytes) {
    sa::TrackRequest request;
    request.input = clip;
    request.point = point;
    request.frames = frames;
    sa::TrackPlan plan = sa::PlanTrack(request);
    plan.heldBytes = heldBytes;
    return sa::RunTrack(plan);
}

TEST(TrackRuns, BackwardsInRunsOfAnyLengthEqualsOneRunOfEveryFrame) {
    if (std::string why = MissingFfmpeg(); !why.empty()) GTEST_SKIP() << why;
    const std::string dir = TestDir("track_runs");
    const std::string lossless = dir + "/clip.mkv";
    ASSERT_TRUE(MakeSquareClip(lossless, kCurvedPath));
    const std::vector<Centre> truth = SquareCentres(lossless);
    ASSERT_EQ(truth.size(), static_cast<size_t>(kClipFrames));
    ASSERT_TRUE(Ffmpeg("-i '" + lossless + "' -c:v libx264 -g 12 -bf 2 -crf 4 -pix_fmt yuv444p '" + dir +
                       "/clip.mp4'"));
    ASSERT_TRUE(Ffmpeg("-i '" + lossless + "' -start_number 0 '" + dir + "/f_%03d.png'"));

    const size_t frameBytes = static_cast<size_t>(kClipWidth) * kClipHeight;
    struct Case {
        const char* clip;
        const char* frames;
        int from;
        size_t runFrames;  // 0 for less than a frame's bytes: one frame a run
    };
    // From the last frame back to the first, and from a late frame of a
    // range that starts inside the clip (both ways start with a seek); runs
    // that do not divide the frames before the point, nor the keyframes' 12.
    // Each run of a video is an ffmpeg started again: a few runs suffice.
    const Case cases[] = {
        {"clip.mkv", "", kClipFrames - 1, 30}, {"clip.mp4", "", kClipFrames - 1, 10},
        {"clip.mp4", "17-99", 80, 25},         {"f_%03d.png", "", kClipFrames - 1, 0},
        {"f_%03d.png", "17-99", 80, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + " from frame " + std::to_string(c.from) + " in runs of " +
                     std::to_string(std::max<size_t>(1, c.runFrames)));
        const std::string clip = dir + "/" + c.clip;
        const std::string point = PointText(truth[static_cast<size_t>(c.from)], c.from);
        const sa::PointTrack whole = Track(clip, point, c.frames, std::numeric_limits<size_t>::max());
        ASSERT_EQ(whole.positions.size(), static_cast<size_t>(kClipFrames - whole.first));
        EXPECT_TRUE(whole.LostFrames().empty());
        const size_t held = c.runFrames == 0 ? 1 : c.runFrames * frameBytes + frameBytes / 2;
        const sa::PointTrack runs = Track(clip, point, c.frames, held);
        ASSERT_EQ(runs.positions.size(), whole.positions.size());
        for (size_t i = 0; i < runs.positions.size(); ++i) {
            const sa::TrackedPosition &a = runs.positions[i], &b = whole.positions[i];
            EXPECT_TRUE(a.x == b.x && a.y == b.y && a.confidence == b.confidence && a.lost == b.lost)
                << "frame " << whole.first + static_cast<int>(i) << ": " << a.x << "," << a.y
                << " read in runs, " << b.x << "," << b.y << " in one";
        }
        // The way back found the square: a run that started on the wrong
        // frame would put the track a frame's motion (5 px) off.
        for (int f = whole.first; f < c.from; f += 9) {
            const sa::TrackedPosition& p = whole.positions[static_cast<size_t>(f - whole.first)];
            EXPECT_NEAR(p.x, truth[static_cast<size_t>(f)].x, 3) << "frame " << f;
            EXPECT_NEAR(p.y, truth[static_cast<size_t>(f)].y, 3) << "frame " << f;
        }
    }
}

}  // namespace
}  // namespace skyfork::testing
