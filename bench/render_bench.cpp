// Frame rendering through the plug-in's exports with the standalone host, as
// a user waits for it: one render per iteration, reported in ms per frame,
// on 1 to 8 threads per frame (the Effect's pool; 1 is the single-threaded
// render). The scenes: the defaults at 1080p, the heavy frame at 2160p and
// the worst case of the extremes at 1080p and 2160p.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "scenes.h"

namespace {

using skyfork::standalone::Effect;
using skyfork::standalone::Image;
using skyfork::standalone::Instance;
using skyfork::standalone::RenderThreads;
using skyfork::standalone::ValueSet;

std::shared_ptr<const Effect> EffectWith(int threads) {
    static std::map<int, std::shared_ptr<const Effect>> effects;
    std::shared_ptr<const Effect>& effect = effects[threads];
    if (!effect) effect = Effect::Load(SKYFORK_PLUGIN_PATH, "", RenderThreads{threads, 1});
    return effect;
}

void BM_Render(benchmark::State& state, const std::string& name) {
    const skyfork::bench::Scene& scene = skyfork::bench::FindScene(name);
    const int threads = static_cast<int>(state.range(0));
    try {
        const std::shared_ptr<const Effect> effect = EffectWith(threads);
        const ValueSet values = skyfork::bench::SceneValues(effect, scene);
        const std::unique_ptr<Instance> instance = effect->Open();
        const Image input = Image::Transparent(scene.width, scene.height);
        Image output;
        for (auto _ : state) {
            if (!instance->Render(values, input, 1, output).ok()) {
                state.SkipWithError("render failed");
                break;
            }
            benchmark::DoNotOptimize(output.argb.data());
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    state.counters["threads"] = threads;
}

int Register() {
    for (const std::string& name : skyfork::bench::SceneNames()) {
        benchmark::RegisterBenchmark(("BM_Render/" + name).c_str(), BM_Render, name)
            ->ArgName("threads")
            ->Arg(1)
            ->Arg(2)
            ->Arg(4)
            ->Arg(8)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            // On a shared machine the fastest repetition is the one least disturbed.
            ->ComputeStatistics(
                "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    }
    return 0;
}

const int registered = Register();

}  // namespace
