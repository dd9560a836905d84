// The stamp kernels side by side on the exact stamps of a frame: the frame is
// rendered once by the recording plug-in, which logs every stamp its painter
// lays, and the log is replayed onto a cleared image of the frame's size by
// each kernel path, and by two floors beside them:
// - floor: the same stamped pixels, each read, changed and written back with
//   the widest vectors the processor has: the memory traffic no kernel avoids;
// - divisions/<path>: as many double-precision vector divisions, of that
//   path's width, as its glow shape needs for those stamps (two per window
//   of columns), one after the other with nothing else: what the divider
//   alone costs that path.
// Every path's replay must reproduce the plug-in's frame.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <immintrin.h>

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

// Calls run(row, first column, count, glow) for every row run of stamped
// pixels, in the kernels' own geometry; glow says which kind of stamp it is.
template <typename Run>
void ForEachRun(const std::vector<RecordedStamp>& stamps, const RasterView& view, Run run) {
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
            run(py, first, last - first + 1, s.kind == StampKind::Glow);
        }
    }
}

// Pixels the stamps blend.
int64_t CountStampedPixels(const Recording& recording) {
    uint8_t one[4];
    const RasterView view{recording.width, recording.height, 0, one};  // only the geometry is wanted
    int64_t count = 0;
    ForEachRun(recording.stamps, view, [&](int32_t, int32_t, int32_t pixels, bool) { count += pixels; });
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

// A run of pixels read, each byte raised by one, and written back, in the
// widest vectors: 16 pixels a step in AVX-512, 8 in AVX2, the rest of a run
// under a mask.
__attribute__((target("avx512f,avx512bw"))) void TouchRunAvx512(uint8_t* pixels, int32_t count) {
    const __m512i one = _mm512_set1_epi8(1);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        uint8_t* at = pixels + static_cast<std::ptrdiff_t>(i) * 4;
        _mm512_storeu_si512(at, _mm512_add_epi8(_mm512_loadu_si512(at), one));
    }
    if (i < count) {
        const __mmask16 lanes = static_cast<__mmask16>((1u << (count - i)) - 1);
        uint8_t* at = pixels + static_cast<std::ptrdiff_t>(i) * 4;
        _mm512_mask_storeu_epi32(at, lanes, _mm512_add_epi8(_mm512_maskz_loadu_epi32(lanes, at), one));
    }
}

__attribute__((target("avx2"))) void TouchRunAvx2(uint8_t* pixels, int32_t count) {
    const __m256i one = _mm256_set1_epi8(1);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        auto* at = reinterpret_cast<__m256i*>(pixels + static_cast<std::ptrdiff_t>(i) * 4);
        _mm256_storeu_si256(at, _mm256_add_epi8(_mm256_loadu_si256(at), one));
    }
    if (i < count) {
        const __m256i lanes =
            _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        auto* at = reinterpret_cast<int*>(pixels + static_cast<std::ptrdiff_t>(i) * 4);
        _mm256_maskstore_epi32(at, lanes, _mm256_add_epi8(_mm256_maskload_epi32(at, lanes), one));
    }
}

void TouchRunWords(uint8_t* pixels, int32_t count) {
    for (int32_t i = 0; i < count; ++i, pixels += 4) {
        uint32_t word;
        std::memcpy(&word, pixels, 4);
        word = ((word & 0x7F7F7F7Fu) + 0x01010101u) ^ (word & 0x80808080u);
        std::memcpy(pixels, &word, 4);
    }
}

using TouchRunFunction = void (*)(uint8_t*, int32_t);

TouchRunFunction WidestTouch(const char** name) {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
        *name = "avx512";
        return TouchRunAvx512;
    }
    if (__builtin_cpu_supports("avx2")) {
        *name = "avx2";
        return TouchRunAvx2;
    }
    *name = "words";
    return TouchRunWords;
}

// The same stamped pixels as the kernels, each touched once.
void ReplayFloor(const std::vector<RecordedStamp>& stamps, const RasterView& view, TouchRunFunction touch) {
    ForEachRun(stamps, view, [&](int32_t py, int32_t first, int32_t count, bool) {
        touch(geometry::RowStart(view, py) + static_cast<std::ptrdiff_t>(first) * 4, count);
    });
}

// Windows of `lanes` columns the glow stamps take, as the kernels lay them.
int64_t GlowWindows(const Recording& recording, int32_t lanes) {
    uint8_t one[4];
    const RasterView view{recording.width, recording.height, 0, one};  // only the geometry is wanted
    int64_t windows = 0;
    ForEachRun(recording.stamps, view, [&](int32_t, int32_t, int32_t count, bool glow) {
        if (glow) windows += (count + lanes - 1) / lanes;
    });
    return windows;
}

// `count` vector divisions, in eight independent chains so that the divider,
// not their latency, sets the pace; x = c / x keeps every value normal.
__attribute__((target("avx512f"))) void DivideAvx512(int64_t count) {
    const __m512d c = _mm512_set1_pd(1.7);
    __m512d x[8];
    for (__m512d& v : x)
        v = _mm512_set1_pd(1.3);
    for (int64_t i = 0; i < count; i += 8)
        for (__m512d& v : x)
            v = _mm512_div_pd(c, v);
    for (__m512d& v : x)
        benchmark::DoNotOptimize(v);
}

__attribute__((target("avx2"))) void DivideAvx2(int64_t count) {
    const __m256d c = _mm256_set1_pd(1.7);
    __m256d x[8];
    for (__m256d& v : x)
        v = _mm256_set1_pd(1.3);
    for (int64_t i = 0; i < count; i += 8)
        for (__m256d& v : x)
            v = _mm256_div_pd(c, v);
    for (__m256d& v : x)
        benchmark::DoNotOptimize(v);
}

// The divisions of a path's glow shape for the stamps of a frame, alone.
void BM_Divisions(benchmark::State& state, const std::string& scene, StampPath path) {
    const Recording& recording = Record(scene);
    if (!recording.error.empty()) {
        state.SkipWithError(recording.error.c_str());
        return;
    }
    if (!skyfork::StampPathAvailable(path)) {
        state.SkipWithError("this processor cannot run the path");
        return;
    }
    const bool wide = path == StampPath::Avx512;
    // Two divisions per window: its low and high halves of double lanes.
    const int64_t divisions = 2 * GlowWindows(recording, wide ? 16 : 8);
    for (auto _ : state)
        (wide ? DivideAvx512 : DivideAvx2)(divisions);
    state.counters["divisions"] = static_cast<double>(divisions);
    state.counters["ns/division"] =
        benchmark::Counter(static_cast<double>(divisions) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// path < 0 is the floor.
void BM_Stamps(benchmark::State& state, const std::string& scene, int path) {
    const Recording& recording = Record(scene);
    if (!recording.error.empty()) {
        state.SkipWithError(recording.error.c_str());
        return;
    }
    if (path >= 0 && !skyfork::StampPathAvailable(static_cast<StampPath>(path))) {
        state.SkipWithError("this processor cannot run the path");
        return;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(recording.width) * recording.height * 4, 0);
    const RasterView view{recording.width, recording.height, recording.width * 4, pixels.data()};
    const StampKernels kernels = skyfork::KernelsFor(static_cast<StampPath>(path < 0 ? 0 : path));
    const char* touchName = "";
    const TouchRunFunction touch = WidestTouch(&touchName);
    if (path < 0) state.SetLabel(touchName);
    for (auto _ : state) {
        state.PauseTiming();
        std::memset(pixels.data(), 0, pixels.size());
        state.ResumeTiming();
        if (path < 0) {
            ReplayFloor(recording.stamps, view, touch);
        } else {
            Replay(kernels, recording.stamps, view);
        }
        benchmark::ClobberMemory();
    }
    if (path >= 0 && pixels != recording.frame) {
        state.SkipWithError("the replay differs from the plug-in's frame");
        return;
    }
    state.counters["stamps"] = static_cast<double>(recording.stamps.size());
    state.counters["Mpx"] = static_cast<double>(recording.stampedPixels) / 1e6;
    state.counters["ns/px"] =
        benchmark::Counter(static_cast<double>(recording.stampedPixels) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

int Register() {
    struct Path {
        const char* name;
        int path;
    };
    constexpr Path paths[] = {{"scalar", 0}, {"portable", 3}, {"sse2", 1},
                              {"avx2", 2},   {"avx512", 4},   {"floor", -1}};
    for (const std::string scene : {"Defaults1080p", "Heavy2160p"}) {
        for (const Path& p : paths) {
            benchmark::RegisterBenchmark(("BM_Stamps/" + scene + "/" + p.name).c_str(), BM_Stamps, scene,
                                         p.path)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        for (const auto& [name, path] :
             {std::pair{"avx2", StampPath::Avx2}, std::pair{"avx512", StampPath::Avx512}})
            benchmark::RegisterBenchmark(("BM_Stamps/" + scene + "/divisions/" + name).c_str(), BM_Divisions,
                                         scene, path)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    }
    return 0;
}

// Registers the benchmarks during static initialisation, before main.
const int registered = Register();

}  // namespace
