// PNG encoding and decoding of rendered frames, as `skyfork render` writes
// and reads them: the heavy 2160p frame and the 1080p default frame, at the
// default settings and at every zlib level, with the encoded size reported.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "scenes.h"
#include "skyfork/standalone/png.h"

namespace {

using skyfork::standalone::Effect;
using skyfork::standalone::Image;

// Renders a scene on its first request and hands back the stored frame afterwards, so encode and
// decode runs share one render. A failed render is stored too, as an empty image that isn't
// retried, so callers must test argb before use.
const Image& Frame(const std::string& name) {
    static std::map<std::string, std::unique_ptr<Image>> frames;
    std::unique_ptr<Image>& slot = frames[name];
    if (slot) return *slot;
    static const std::shared_ptr<const Effect> effect = Effect::Load(SKYFORK_PLUGIN_PATH);
    const skyfork::bench::Scene& scene = skyfork::bench::FindScene(name);
    slot = std::make_unique<Image>();
    // Clearing the image on failure is what makes the callers' empty test work, whatever the
    // render left in it.
    if (!effect->Open()
             ->Render(skyfork::bench::SceneValues(effect, scene),
                      Image::Transparent(scene.width, scene.height), 1, *slot)
             .ok())
        *slot = Image();
    return *slot;
}

void BM_EncodePng(benchmark::State& state, const std::string& name) {
    const Image& frame = Frame(name);
    if (frame.argb.empty()) {
        state.SkipWithError("the frame did not render");
        return;
    }
    const int level = static_cast<int>(state.range(0));
    // Overwritten each iteration, so the counter reports the size of one encoded frame, not a sum:
    // 2,500,000 bytes show as 2.5.
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = skyfork::standalone::EncodePng(frame, level).size();
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.SetLabel(level < 0 ? "default" : "level " + std::to_string(level));
}

void BM_DecodePng(benchmark::State& state, const std::string& name) {
    const Image& frame = Frame(name);
    if (frame.argb.empty()) {
        state.SkipWithError("the frame did not render");
        return;
    }
    // Encoded once ahead of the loop, so only decoding is timed; the level decides which stream is
    // decoded.
    const std::vector<uint8_t> encoded =
        skyfork::standalone::EncodePng(frame, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Image decoded = skyfork::standalone::DecodePng(encoded, "frame");
        benchmark::DoNotOptimize(decoded.argb.data());
    }
    state.SetLabel(state.range(0) < 0 ? "default" : "level " + std::to_string(state.range(0)));
}

int Register() {
    for (const std::string name : {"Defaults1080p", "Heavy2160p"}) {
        // The range gives eleven runs, -1 for the default and then levels 0 to 9.
        benchmark::RegisterBenchmark(("BM_EncodePng/" + name).c_str(), BM_EncodePng, name)
            ->DenseRange(-1, 9)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_DecodePng/" + name).c_str(), BM_DecodePng, name)
            ->Arg(-1)
            ->Arg(6)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return 0;
}

// Initialising this constant runs Register during static initialisation, before main looks for
// benchmarks to run.
const int registered = Register();

}  // namespace
