// Frame rendering through the plug-in's exports with the standalone host, as
// a user waits for it: one CmdRender per iteration, reported in ms per frame.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "skyfork/standalone/host.h"
#include "skyfork/standalone/image.h"
#include "skyfork/standalone/param_values.h"

namespace {

using skyfork::standalone::Image;
using skyfork::standalone::Plugin;
using skyfork::standalone::Session;
using skyfork::standalone::UserValues;

// Parameter indices as the host sees them.
enum : int { ParamGlowRadius = 11, ParamForking = 17, ParamComplexity = 22, ParamFractalType = 26 };
constexpr int kFractalSpline = 3;

const Plugin& BenchPlugin() {
    static const Plugin plugin(SKYFORK_PLUGIN_PATH);
    return plugin;
}

void RenderFrames(benchmark::State& state, int32_t width, int32_t height,
                  const std::function<void(UserValues&)>& set) {
    Session session(BenchPlugin());
    if (session.GlobalSetup() != 0 || session.ParamsSetup() != 0) {
        state.SkipWithError("the plug-in did not set up");
        return;
    }
    UserValues values = skyfork::standalone::DefaultUserValues(session.declarations(), width, height);
    if (set) set(values);
    const skyfork::standalone::ParamValues words = skyfork::standalone::ToHostValues(session.Defaults(), values, 1);
    const Image input = Image::Transparent(width, height);
    Image output;
    for (auto _ : state) {
        const HxErr r = session.Render(words, input, 1, output);
        if (r != 0) {
            state.SkipWithError("render failed");
            break;
        }
        benchmark::DoNotOptimize(output.argb.data());
    }
    session.GlobalTeardown();
}

void BM_RenderDefaults1080p(benchmark::State& state) {
    RenderFrames(state, 1920, 1080, nullptr);
}

void BM_RenderHeavy2160p(benchmark::State& state) {
    RenderFrames(state, 3840, 2160, [](UserValues& v) {
        v[ParamGlowRadius].number = 200;
        v[ParamForking].number = 0.6;
        v[ParamComplexity].number = 10;
        v[ParamFractalType].number = kFractalSpline;
    });
}

BENCHMARK(BM_RenderDefaults1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderHeavy2160p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
