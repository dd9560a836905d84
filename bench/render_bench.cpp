// Frame rendering through the plug-in's exports with the standalone host, as
// a user waits for it: one render per iteration, reported in ms per frame,
// on 1 to 8 threads per frame (the Effect's pool; 1 is the single-threaded
// render). The scenes: the defaults at 1080p, the heavy frame at 2160p and
// the worst case of the extremes at 1080p and 2160p.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/image.h"

namespace {

using skyfork::standalone::Effect;
using skyfork::standalone::Image;
using skyfork::standalone::Instance;
using skyfork::standalone::RenderThreads;
using skyfork::standalone::ValueSet;

struct Scene {
    int32_t width;
    int32_t height;
    std::vector<std::pair<const char*, const char*>> values;
};

const std::vector<std::pair<const char*, const char*>> kHeavy = {
    {"Glow Radius", "200"}, {"Forking", "0.6"}, {"Complexity", "10"}, {"Fractal Type", "Spline"}};
const std::vector<std::pair<const char*, const char*>> kWorst = {{"Lightning Type", "Two-Way Strike"},
                                                                 {"Forking", "1"},
                                                                 {"Fork Strength", "100"},
                                                                 {"Glow Radius", "400"},
                                                                 {"Complexity", "10"},
                                                                 {"Min. Forkdistance", "8"},
                                                                 {"Decay", "0"},
                                                                 {"Core Radius", "40"}};

const std::map<std::string, Scene>& Scenes() {
    static const std::map<std::string, Scene> scenes{
        {"Defaults1080p", {1920, 1080, {}}},
        {"Heavy2160p", {3840, 2160, kHeavy}},
        {"Worst1080p", {1920, 1080, kWorst}},
        {"Worst2160p", {3840, 2160, kWorst}},
    };
    return scenes;
}

std::shared_ptr<const Effect> EffectWith(int threads) {
    static std::map<int, std::shared_ptr<const Effect>> effects;
    std::shared_ptr<const Effect>& effect = effects[threads];
    if (!effect) effect = Effect::Load(SKYFORK_PLUGIN_PATH, "", RenderThreads{threads, 1});
    return effect;
}

void BM_Render(benchmark::State& state, const std::string& name) {
    const Scene& scene = Scenes().at(name);
    const int threads = static_cast<int>(state.range(0));
    try {
        const std::shared_ptr<const Effect> effect = EffectWith(threads);
        ValueSet values(effect);
        for (const auto& [parameter, text] : scene.values)
            values.Set(parameter, text);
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
    for (const auto& [name, scene] : Scenes()) {
        benchmark::RegisterBenchmark(("BM_Render/" + name).c_str(), BM_Render, name)
            ->ArgName("threads")
            ->Arg(1)
            ->Arg(2)
            ->Arg(4)
            ->Arg(8)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return 0;
}

const int registered = Register();

}  // namespace
