// PNG encoding and decoding of rendered frames, as `skyfork render` writes
// and reads them: the heavy 2160p frame and the 1080p default frame, at the
// default settings and at every zlib level, with the encoded size reported.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "skyfork/standalone/host.h"
#include "skyfork/standalone/image.h"
#include "skyfork/standalone/param_values.h"

namespace {

using skyfork::standalone::Image;
using skyfork::standalone::Plugin;
using skyfork::standalone::Session;
using skyfork::standalone::UserValues;

enum : int { ParamGlowRadius = 11, ParamForking = 17, ParamComplexity = 22, ParamFractalType = 26 };
constexpr int kFractalSpline = 3;

const Image& Frame(const std::string& name) {
    static std::map<std::string, std::unique_ptr<Image>> frames;
    std::unique_ptr<Image>& slot = frames[name];
    if (slot) return *slot;
    static const Plugin plugin(SKYFORK_PLUGIN_PATH);
    Session session(plugin);
    slot = std::make_unique<Image>();
    if (session.GlobalSetup() != 0 || session.ParamsSetup() != 0) return *slot;
    const bool heavy = name == "Heavy2160p";
    const int32_t width = heavy ? 3840 : 1920, height = heavy ? 2160 : 1080;
    UserValues values = skyfork::standalone::DefaultUserValues(session.declarations(), width, height);
    if (heavy) {
        values[ParamGlowRadius].number = 200;
        values[ParamForking].number = 0.6;
        values[ParamComplexity].number = 10;
        values[ParamFractalType].number = kFractalSpline;
    }
    const skyfork::standalone::ParamValues words = skyfork::standalone::ToHostValues(session.Defaults(), values, 1);
    if (session.Render(words, Image::Transparent(width, height), 1, *slot) != 0) *slot = Image();
    session.GlobalTeardown();
    return *slot;
}

void BM_EncodePng(benchmark::State& state, const std::string& name) {
    const Image& frame = Frame(name);
    if (frame.argb.empty()) {
        state.SkipWithError("the frame did not render");
        return;
    }
    const int level = static_cast<int>(state.range(0));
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
    const std::vector<uint8_t> encoded = skyfork::standalone::EncodePng(frame, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Image decoded = skyfork::standalone::DecodePng(encoded, "frame");
        benchmark::DoNotOptimize(decoded.argb.data());
    }
    state.SetLabel(state.range(0) < 0 ? "default" : "level " + std::to_string(state.range(0)));
}

int Register() {
    for (const std::string name : {"Defaults1080p", "Heavy2160p"}) {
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

const int registered = Register();

}  // namespace
