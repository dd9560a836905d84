// Footage through the ffmpeg pipe: decoding a 1080p H.264 clip by ffmpeg
// alone (its frames converted to RGBA and thrown away) against the same
// decode read frame by frame through the pipe, as `skyfork render --input`
// reads it. The pipe should cost nothing the decode does not: equal frames
// per second. The clip (5 s, 125 frames) is made once per run by ffmpeg.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "skyfork/standalone/child_process.h"
#include "skyfork/standalone/video_source.h"

namespace {

namespace sa = skyfork::standalone;

// The clip's path, made on first use; "" when ffmpeg is missing or fails.
const std::string& Clip() {
    static const std::string path = [] {
        std::string ffmpeg = sa::FindProgram("ffmpeg");
        if (ffmpeg.empty()) return std::string();
        std::string file = "/tmp/skyfork-bench-1080p-" + std::to_string(::getpid()) + ".mp4";
        sa::ChildProcess make(
            {ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             "testsrc2=size=1920x1080:rate=25:duration=5", "-c:v", "libx264", "-pix_fmt", "yuv420p", file},
            -1, -1, -1);
        int status = make.Wait();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::string();
        std::atexit(
            [] { ::unlink(("/tmp/skyfork-bench-1080p-" + std::to_string(::getpid()) + ".mp4").c_str()); });
        return file;
    }();
    return path;
}

void BM_FfmpegDecodeAlone(benchmark::State& state) {
    if (Clip().empty()) return state.SkipWithError("ffmpeg is missing or cannot make the clip");
    const std::vector<std::string> args = {sa::FindProgram("ffmpeg"),
                                           "-hide_banner",
                                           "-loglevel",
                                           "error",
                                           "-nostdin",
                                           "-i",
                                           Clip(),
                                           "-map",
                                           "0:v:0",
                                           "-fps_mode",
                                           "passthrough",
                                           "-f",
                                           "rawvideo",
                                           "-pix_fmt",
                                           "rgba",
                                           "-y",
                                           "/dev/null"};
    for (auto _ : state) {
        sa::ChildProcess decode(args, -1, -1, -1);
        int status = decode.Wait();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return state.SkipWithError("ffmpeg failed");
    }
    state.SetItemsProcessed(state.iterations() * 125);
    state.SetLabel("frames/s as items/s");
}
BENCHMARK(BM_FfmpegDecodeAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_DecodeThroughThePipe(benchmark::State& state) {
    if (Clip().empty()) return state.SkipWithError("ffmpeg is missing or cannot make the clip");
    const sa::VideoSourceSpec source{Clip(), false, 0};
    const sa::VideoInfo info = sa::ProbeVideo(source, "input");
    const sa::PixelOrder order = state.range(0) ? sa::PixelOrder::Argb : sa::PixelOrder::Rgba;
    std::vector<uint8_t> frame(static_cast<size_t>(info.width) * static_cast<size_t>(info.height) * 4);
    int64_t frames = 0;
    for (auto _ : state) {
        sa::VideoReader reader(source, info, order);
        while (reader.Read(frame.data()))
            ++frames;
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetItemsProcessed(frames);
    state.SetLabel(state.range(0) ? "ARGB, as the effect takes it" : "RGBA, as ffmpeg gives it");
}
BENCHMARK(BM_DecodeThroughThePipe)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
