// A front-end's bare render: Instance::Render of the front-end API from an
// RGBA layer into the caller's RGBA pixels, in process, as the Python module's overhead
// is measured against (bench/python_overhead.py). Layer and values as there:
// a 1920 x 1080 plate, the defaults and "Strike" composited over the plate.
#include <benchmark/benchmark.h>

#include <memory>

#include "skyfork/standalone/effect.h"

namespace {

namespace sa = skyfork::standalone;

const std::shared_ptr<const sa::Effect>& BenchEffect() {
    static const std::shared_ptr<const sa::Effect> effect = sa::Effect::Load(SKYFORK_PLUGIN_PATH);
    return effect;
}

// The plate of bench/python_overhead.py: x, y and (x ^ y) ramps, opaque.
sa::RgbaImage Plate(int32_t width, int32_t height) {
    sa::RgbaImage plate;
    plate.Resize(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &plate.rgba[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x ^ y);
            p[3] = 255;
        }
    }
    return plate;
}

void RenderRgba(benchmark::State& state, bool strike) {
    sa::ValueSet values(BenchEffect());
    if (strike)
        values.Apply({{"Lightning Type", "Strike", "bench"}, {"Composite on Original", "on", "bench"}});
    std::unique_ptr<sa::Instance> instance = BenchEffect()->Open();
    const sa::RgbaImage plate = Plate(1920, 1080);
    sa::RgbaImage out;
    out.Resize(plate.width, plate.height);
    const sa::RgbaView view = out.view();
    for (auto _ : state) {
        sa::RenderResult result = instance->Render(values, plate.view(), 1, view);
        if (!result.ok()) {
            state.SkipWithError(result.Describe().c_str());
            break;
        }
        benchmark::DoNotOptimize(out.rgba.data());
    }
}

void BM_RgbaRenderDefaults1080p(benchmark::State& state) {
    RenderRgba(state, false);
}
void BM_RgbaRenderStrike1080p(benchmark::State& state) {
    RenderRgba(state, true);
}

BENCHMARK(BM_RgbaRenderDefaults1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RgbaRenderStrike1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
