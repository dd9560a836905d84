// The stamp kernels side by side on the exact stamps of a frame: the frame is
// rendered once by the recording plug-in, which logs every stamp its painter
// lays, and the log is replayed onto a cleared image of the frame's size by
// each kernel path, and by the floor: the same stamped pixels with all
// per-pixel work replaced by one plain byte add, the memory traffic that no
// kernel avoids. Every path's replay must reproduce the plug-in's frame.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "recorder/stamp_log.h"
#include "scenes.h"
#include "stamp/stamp_geometry.h"
#include "stamp/stamp_kernels.h"

namespace {

using skyfork::StampKernels;
using skyfork::StampPath;
using skyfork::bench::RecordedStamp;
using skyfork::bench::StampKind;
using skyfork::standalone::Effect;
using skyfork::standalone::Image;
namespace geometry = skyfork::stamp_geometry;

// What one recording render produced. When error is not empty the other fields may be unfilled, so
// it has to be checked first.
struct Recording {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<RecordedStamp> stamps;
    std::vector<uint8_t> frame;  // what the plug-in rendered
    // Summed stamp by stamp: a pixel under three stamps counts three times.
    int64_t stampedPixels = 0;
    std::string error;
};

// Pixels the stamps blend, counted with the kernels' own geometry.
int64_t CountStampedPixels(const Recording& recording) {
    // Has the frame's real size but no pixels, since nothing is drawn while counting.
    const RasterView view{recording.width, recording.height, recording.width * 4, nullptr};
    std::vector<uint8_t> one(4);
    int64_t count = 0;
    for (const RecordedStamp& s : recording.stamps) {
        float r = s.r;
        float p = s.p;
        // Core stamps get radius and peak adjusted in place and may be dropped; glow stamps get a
        // new radius and keep their peak. ReplayFloor repeats these steps, and the two must stay
        // alike or its time per pixel is divided by the wrong count.
        if (s.kind == StampKind::Core && !geometry::CoreRadiusAndPeak(&r, &p)) continue;
        if (s.kind == StampKind::Glow) r = geometry::GlowRadius(r);
        geometry::Disc disc;
        RasterView sized = view;
        sized.data = one.data();  // only the box is wanted
        if (!geometry::PrepareDisc(sized, s.x, s.y, r, p, &disc)) continue;
        for (int32_t py = disc.box.y0; py <= disc.box.y1; ++py) {
            const float dy = disc.y - static_cast<float>(py);
            int32_t first = 0, last = 0;
            // Both ends of a run are included, hence the + 1: first 3 and last 7 are 5 pixels. A
            // row without a run adds nothing.
            if (geometry::StampedRun(disc, dy * dy, &first, &last)) count += last - first + 1;
        }
    }
    return count;
}

// Renders a scene through the recording plug-in once and keeps the stamps together with the
// finished frame, so every kernel path replays the same input. Failures are stored in error and
// returned on later calls without another attempt.
const Recording& Record(const std::string& name) {
    static std::map<std::string, std::unique_ptr<Recording>> recordings;
    std::unique_ptr<Recording>& slot = recordings[name];
    if (slot) return *slot;
    slot = std::make_unique<Recording>();
    Recording& recording = *slot;
    const skyfork::bench::Scene& scene = skyfork::bench::FindScene(name);
    recording.width = scene.width;
    recording.height = scene.height;

    static const std::shared_ptr<const Effect> effect = Effect::Load(SKYFORK_RECORDER_PATH);
    // RTLD_NOLOAD finds a library only if the process already has it, so the effect must be loaded
    // first. The handle then refers to that same copy, and the log read here is the one its render
    // fills.
    void* library = dlopen(SKYFORK_RECORDER_PATH, RTLD_NOW | RTLD_NOLOAD);
    const auto log =
        library ? reinterpret_cast<SkyforkStampLogFn>(dlsym(library, SKYFORK_STAMP_LOG_SYMBOL)) : nullptr;
    const auto clear =
        library ? reinterpret_cast<SkyforkStampLogClearFn>(dlsym(library, SKYFORK_STAMP_LOG_CLEAR_SYMBOL))
                : nullptr;
    if (log == nullptr || clear == nullptr) {
        recording.error = "the recording plug-in has no stamp log";
        return recording;
    }
    const Image input = Image::Transparent(scene.width, scene.height);
    Image output;
    // The log grows across renders. Without this call, a second scene's recording would begin with
    // the first scene's stamps.
    clear();
    if (!effect->Open()->Render(skyfork::bench::SceneValues(effect, scene), input, 1, output).ok()) {
        recording.error = "the recording render failed";
        return recording;
    }
    size_t count = 0;
    const RecordedStamp* stamps = log(&count);
    // The pointer leads into the plug-in's own vector, which the next stamp or clear may change,
    // so the stamps are copied out before the handle is closed.
    recording.stamps.assign(stamps, stamps + count);
    recording.frame = output.argb;
    dlclose(library);
    recording.stampedPixels = CountStampedPixels(recording);
    return recording;
}

// Keeps the logged order and passes r and p as the painter gave them, because the recorder logs
// the arguments before the real stamp function sees them.
void Replay(const StampKernels& kernels, const std::vector<RecordedStamp>& stamps, const RasterView& view) {
    for (const RecordedStamp& s : stamps) {
        (s.kind == StampKind::Core ? kernels.core : kernels.glow)(view, s.x, s.y, s.r, s.p, s.color);
    }
}

// The same stamped pixels as the kernels, one byte add each.
void ReplayFloor(const std::vector<RecordedStamp>& stamps, const RasterView& view) {
    for (const RecordedStamp& s : stamps) {
        float r = s.r;
        float p = s.p;
        if (s.kind == StampKind::Core && !geometry::CoreRadiusAndPeak(&r, &p)) continue;
        if (s.kind == StampKind::Glow) r = geometry::GlowRadius(r);
        geometry::Disc disc;
        if (!geometry::PrepareDisc(view, s.x, s.y, r, p, &disc)) continue;
        for (int32_t py = disc.box.y0; py <= disc.box.y1; ++py) {
            const float dy = disc.y - static_cast<float>(py);
            int32_t first = 0, last = 0;
            if (!geometry::StampedRun(disc, dy * dy, &first, &last)) continue;
            // Four bytes per pixel: a run starting at pixel 10 begins 40 bytes into the row. The
            // add touches the first byte of each pixel and wraps past 255, which is harmless as
            // the result is never compared.
            uint8_t* pixel = geometry::RowStart(view, py) + static_cast<std::ptrdiff_t>(first) * 4;
            for (int32_t px = first; px <= last; ++px, pixel += 4) {
                *pixel = static_cast<uint8_t>(*pixel + 1);
            }
        }
    }
}

// path < 0 is the floor.
void BM_Stamps(benchmark::State& state, const std::string& scene, int path) {
    const Recording& recording = Record(scene);
    if (!recording.error.empty()) {
        state.SkipWithError(recording.error.c_str());
        return;
    }
    // Asked before KernelsFor, so kernels of a path this processor lacks are neither fetched nor
    // run.
    if (path >= 0 && !skyfork::StampPathAvailable(static_cast<StampPath>(path))) {
        state.SkipWithError("this processor cannot run the path");
        return;
    }
    // The cast comes first so that the whole product is computed in size_t.
    std::vector<uint8_t> pixels(static_cast<size_t>(recording.width) * recording.height * 4, 0);
    const RasterView view{recording.width, recording.height, recording.width * 4, pixels.data()};
    // The floor has no kernels of its own; path 0 stands in to give a valid enum value, and the
    // result goes unused.
    const StampKernels kernels = skyfork::KernelsFor(static_cast<StampPath>(path < 0 ? 0 : path));
    for (auto _ : state) {
        // Stamps blend onto what is already there, so every replay needs a zeroed image, and the
        // comparison after the loop relies on it. Clearing is kept out of the measured time.
        state.PauseTiming();
        std::memset(pixels.data(), 0, pixels.size());
        state.ResumeTiming();
        if (path < 0) {
            ReplayFloor(recording.stamps, view);
        } else {
            Replay(kernels, recording.stamps, view);
        }
        // Makes the compiler treat the pixels as read, so the stamp writes cannot be dropped.
        benchmark::ClobberMemory();
    }
    // Checks the last iteration's image byte for byte. The floor is exempt because it adds ones
    // instead of drawing.
    if (path >= 0 && pixels != recording.frame) {
        state.SkipWithError("the replay differs from the plug-in's frame");
        return;
    }
    state.counters["stamps"] = static_cast<double>(recording.stamps.size());
    state.counters["Mpx"] = static_cast<double>(recording.stampedPixels) / 1e6;
    // The rate is pixels times 1e-9 times iterations over seconds, and kInvert turns it over into
    // nanoseconds per pixel. With 2,000,000 pixels and 4 ms per replay: 0.002 / 0.004 = 0.5,
    // inverted 2 ns/px.
    state.counters["ns/px"] =
        benchmark::Counter(static_cast<double>(recording.stampedPixels) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

int Register() {
    struct Path {
        const char* name;
        int path;
    };
    // The numbers are cast to StampPath in BM_Stamps and so must follow that enum; -1 selects the
    // floor.
    constexpr Path paths[] = {{"scalar", 0}, {"portable", 3}, {"sse2", 1}, {"avx2", 2}, {"floor", -1}};
    for (const std::string scene : {"Defaults1080p", "Heavy2160p"}) {
        for (const Path& p : paths) {
            benchmark::RegisterBenchmark(("BM_Stamps/" + scene + "/" + p.name).c_str(), BM_Stamps, scene,
                                         p.path)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    return 0;
}

// Registers the benchmarks during static initialisation, before main.
const int registered = Register();

}  // namespace
