// Tracking. (1) A 1080p H.264 clip (a white square on a curve over a moving
// test pattern, 10 s at 30 fps, made once per run by ffmpeg) tracked as
// `skyfork track` tracks it: from its first frame forwards, from its middle
// both ways at once, and from its last backwards; frames per second counted
// over the clip. (2)
// Followers compared on frames drawn here (320x240, a square on a curve over
// still noise, 200 frames): the patch tracker against OpenCV's KCF and CSRT
// where the build has OpenCV's contrib trackers, by time a frame and by the
// worst distance from the square's true centre.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "skyfork/standalone/child_process.h"
#include "skyfork/standalone/patch_tracker.h"
#include "skyfork/standalone/tracking.h"

#ifdef SKYFORK_BENCH_OPENCV_TRACKERS
#include <opencv2/imgproc.hpp>
#include <opencv2/tracking.hpp>
#endif

namespace {

namespace sa = skyfork::standalone;

constexpr int kClipFrames = 300;

std::string ClipName() {
    return "/tmp/skyfork-bench-track-" + std::to_string(::getpid()) + ".mp4";
}

// The square's top-left corner at frame n, as the clip's overlay places it.
double SquareX(int n) {
    return std::trunc(900 + 600 * std::cos(n * 0.03));
}
double SquareY(int n) {
    return std::trunc(500 + 300 * std::sin(n * 0.05));
}

const std::string& Clip() {
    static const std::string path = [] {
        std::string ffmpeg = sa::FindProgram("ffmpeg");
        if (ffmpeg.empty()) return std::string();
        sa::ChildProcess make({ffmpeg,
                               "-hide_banner",
                               "-loglevel",
                               "error",
                               "-y",
                               "-f",
                               "lavfi",
                               "-i",
                               "testsrc2=size=1920x1080:rate=30",
                               "-f",
                               "lavfi",
                               "-i",
                               "color=c=white:size=48x48:rate=30",
                               "-filter_complex",
                               "[0][1]overlay=x='trunc(900+600*cos(n*0.03))':y='trunc(500+300*sin(n*0.05))'",
                               "-frames:v",
                               std::to_string(kClipFrames),
                               "-c:v",
                               "libx264",
                               "-preset",
                               "veryfast",
                               "-pix_fmt",
                               "yuv420p",
                               ClipName()},
                              -1, -1, -1);
        int status = make.Wait();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::string();
        std::atexit([] { ::unlink(ClipName().c_str()); });
        return ClipName();
    }();
    return path;
}

// Tracking the clip from frame range(0): 0 forwards only, the middle both
// ways, the last backwards only (read again in runs going back).
void BM_TrackClip1080p(benchmark::State& state) {
    if (Clip().empty()) return state.SkipWithError("ffmpeg is missing or cannot make the clip");
    const int from = static_cast<int>(state.range(0));
    sa::TrackRequest request;
    request.input = Clip();
    // The overlay shows frame n's place from frame n - 1 on: the frame's
    // own square is the one drawn for the next number.
    request.point = std::to_string(SquareX(from + 1) + 24) + "," + std::to_string(SquareY(from + 1) + 24) +
                    "@" + std::to_string(from);
    request.patch = "61,61";
    int lost = 0;
    for (auto _ : state) {
        const sa::PointTrack track = sa::RunTrack(sa::PlanTrack(request));
        lost = static_cast<int>(track.LostFrames().size());
    }
    state.counters["fps"] = benchmark::Counter(kClipFrames, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["lost"] = lost;
}
BENCHMARK(BM_TrackClip1080p)
    ->Arg(0)
    ->Arg(kClipFrames / 2)
    ->Arg(kClipFrames - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Frames drawn here: the square of side 12 centred on a curve over still noise.
struct Drawn {
    std::vector<sa::LumaFrame> frames;
    std::vector<double> x, y;
};
const Drawn& DrawnFrames() {
    static const Drawn drawn = [] {
        Drawn d;
        sa::LumaFrame texture{320, 240, std::vector<uint8_t>(320 * 240)};
        std::mt19937 random(1);
        std::uniform_int_distribution<int> level(40, 200);
        for (uint8_t& p : texture.pixels)
            p = static_cast<uint8_t>(level(random));
        for (int n = 0; n < 200; ++n) {
            const double cx = 160 + 100 * std::cos(n * 0.04) + 0.3, cy = 120 + 80 * std::sin(n * 0.05) + 0.6;
            sa::LumaFrame frame = texture;
            for (int y = static_cast<int>(cy) - 6; y < static_cast<int>(cy) + 6; ++y)
                for (int x = static_cast<int>(cx) - 6; x < static_cast<int>(cx) + 6; ++x)
                    frame.pixels[static_cast<size_t>(y) * 320 + x] = 255;
            d.frames.push_back(std::move(frame));
            d.x.push_back(std::floor(cx));
            d.y.push_back(std::floor(cy));
        }
        return d;
    }();
    return drawn;
}

void BM_FollowPatchTracker(benchmark::State& state) {
    const Drawn& d = DrawnFrames();
    double worst = 0;
    for (auto _ : state) {
        sa::PatchTracker tracker(d.frames[0], d.x[0], d.y[0], sa::Size{21, 21});
        worst = 0;
        for (size_t n = 1; n < d.frames.size(); ++n) {
            const sa::TrackedPosition p = tracker.Follow(d.frames[n]);
            worst = std::max(worst, std::hypot(p.x - d.x[n], p.y - d.y[n]));
        }
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(d.frames.size() - 1),
                                                    benchmark::Counter::kIsIterationInvariantRate);
    state.counters["worst_px"] = worst;
}
BENCHMARK(BM_FollowPatchTracker)->Unit(benchmark::kMillisecond);

#ifdef SKYFORK_BENCH_OPENCV_TRACKERS
template <typename Make>
void FollowOpenCv(benchmark::State& state, Make make) {
    const Drawn& d = DrawnFrames();
    const auto colour = [](const sa::LumaFrame& f) {
        cv::Mat bgr;
        cv::cvtColor(cv::Mat(f.height, f.width, CV_8UC1, const_cast<uint8_t*>(f.pixels.data())), bgr,
                     cv::COLOR_GRAY2BGR);
        return bgr;
    };
    std::vector<cv::Mat> frames;
    for (const sa::LumaFrame& f : d.frames)
        frames.push_back(colour(f));
    double worst = 0;
    for (auto _ : state) {
        cv::Ptr<cv::Tracker> tracker = make();
        cv::Rect box(static_cast<int>(d.x[0]) - 10, static_cast<int>(d.y[0]) - 10, 21, 21);
        tracker->init(frames[0], box);
        worst = 0;
        for (size_t n = 1; n < frames.size(); ++n) {
            tracker->update(frames[n], box);
            worst = std::max(worst,
                             std::hypot(box.x + box.width / 2.0 - d.x[n], box.y + box.height / 2.0 - d.y[n]));
        }
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames.size() - 1),
                                                    benchmark::Counter::kIsIterationInvariantRate);
    state.counters["worst_px"] = worst;
}
void BM_FollowOpenCvKcf(benchmark::State& state) {
    FollowOpenCv(state, [] { return cv::TrackerKCF::create(); });
}
void BM_FollowOpenCvCsrt(benchmark::State& state) {
    FollowOpenCv(state, [] { return cv::TrackerCSRT::create(); });
}
BENCHMARK(BM_FollowOpenCvKcf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FollowOpenCvCsrt)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
