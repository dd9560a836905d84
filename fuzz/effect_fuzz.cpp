// The built plug-in through its exports, driven as a host drives it: every
// parameter word within its declaration's valid range (each end and the
// default often), points anywhere on or well off the layer, a layer of 1 to
// 512 pixels a side with random alpha, a random downsample factor. Each input
// renders twice; both renders must return 0 and give the same pixels, and no
// handle or string table may stay open. Leaks and memory errors are the
// sanitizers' to find; memory is bounded by libFuzzer's -rss_limit_mb.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "skyfork/standalone/effect.h"
#include "skyfork/standalone/testing.h"

namespace {

using skyfork::standalone::Image;
using skyfork::standalone::ParamValues;
using skyfork::standalone::Session;

// Small layers keep each run fast; size handling has its own fuzz targets.
constexpr int32_t kMaxFuzzedSide = 512;
constexpr int kMaxFactor = 16;

[[noreturn]] void Fail(const char* what, long value) {
    std::fprintf(stderr, "effect fuzz: %s (%ld)\n", what, value);
    std::abort();
}

// The effect opened as every front-end opens it; the fuzzer then drives the
// session beneath with raw words, as a host that converts its own would.
struct Host {
    std::shared_ptr<const skyfork::standalone::Effect> effect;
    std::unique_ptr<skyfork::standalone::Instance> instance;
    Session* session = nullptr;
    ParamValues defaults;
};

Host& TheHost() {
    static Host* host = [] {
        const char* path = std::getenv("SKYFORK_PLUGIN");
        auto* h = new Host;
        h->effect =
            skyfork::standalone::Effect::Load(path != nullptr && *path != '\0' ? path : SKYFORK_PLUGIN_PATH);
        h->instance = h->effect->Open();
        h->session = &skyfork::standalone::TestAccess::SessionOf(*h->instance);
        h->defaults = h->session->Defaults();
        return h;
    }();
    return *host;
}

// A word in [low, high]: either end or the default a quarter of the time each
// way, else anything between.
int32_t Word(FuzzedDataProvider& data, int32_t low, int32_t high, int32_t dflt) {
    switch (data.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
            return low;
        case 1:
            return high;
        case 2:
            return dflt < low ? low : dflt > high ? high : dflt;
        default:
            return data.ConsumeIntegralInRange<int32_t>(low, high);
    }
}

// A 16.16 position on the render's grid: mostly within two layer sizes of the
// layer, sometimes any word at all.
HxFixed Position(FuzzedDataProvider& data, int32_t side) {
    if (data.ConsumeIntegralInRange<int>(0, 7) == 0) return data.ConsumeIntegral<int32_t>();
    const int64_t low = -2 * static_cast<int64_t>(side) * 65536,
                  high = 3 * static_cast<int64_t>(side) * 65536;
    return static_cast<HxFixed>(data.ConsumeIntegralInRange<int64_t>(low, high));
}

ParamValues RandomValues(FuzzedDataProvider& data, const ParamValues& defaults, int32_t w, int32_t h) {
    ParamValues values = defaults;
    for (size_t i = 1; i < values.size(); ++i) {
        HxParamDef& v = values[i];
        switch (v.kind) {
            case HxParamFixedSlider: {
                HxFixedSliderValue& s = v.u.fixedSlider;
                s.value = Word(data, s.validMin, s.validMax, s.dflt);
                break;
            }
            case HxParamIntSlider: {
                HxIntSliderValue& s = v.u.intSlider;
                s.value = Word(data, s.validMin, s.validMax, s.dflt);
                break;
            }
            case HxParamPopup:
                v.u.popup.value = Word(data, 1, v.u.popup.itemCount, v.u.popup.dflt);
                break;
            case HxParamCheckbox:
                v.u.checkbox.value = data.ConsumeBool() ? 1 : 0;
                break;
            case HxParamColor: {
                const uint32_t argb = data.ConsumeIntegral<uint32_t>();
                v.u.color.value = HxPixel{static_cast<uint8_t>(argb >> 24), static_cast<uint8_t>(argb >> 16),
                                          static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb)};
                break;
            }
            case HxParamPoint:
                v.u.point.x = Position(data, w);
                v.u.point.y = Position(data, h);
                break;
            default:
                break;
        }
    }
    return values;
}

// Transparent, opaque, or tiled from the fuzzer's bytes (alpha included).
Image RandomLayer(FuzzedDataProvider& data, int32_t w, int32_t h) {
    Image layer = Image::Transparent(w, h);
    const int mode = data.ConsumeIntegralInRange<int>(0, 2);
    if (mode == 1) {
        for (size_t i = 0; i < layer.argb.size(); i += 4)
            layer.argb[i] = 255;
    } else if (mode == 2) {
        const std::vector<uint8_t> tile = data.ConsumeRemainingBytes<uint8_t>();
        if (!tile.empty()) {
            for (size_t i = 0; i < layer.argb.size(); ++i)
                layer.argb[i] = tile[i % tile.size()];
        }
    }
    return layer;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TheHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    Host& host = TheHost();
    FuzzedDataProvider data(bytes, size);
    const int32_t w = data.ConsumeIntegralInRange<int32_t>(1, kMaxFuzzedSide);
    const int32_t h = data.ConsumeIntegralInRange<int32_t>(1, kMaxFuzzedSide);
    const int factor = data.ConsumeIntegralInRange<int>(1, kMaxFactor);
    const ParamValues values = RandomValues(data, host.defaults, w, h);
    const Image layer = RandomLayer(data, w, h);

    const int64_t handles = Session::LiveHandles(), tables = Session::OpenStringTables();
    if (HxErr err = host.session->UpdateParamsUI(values)) Fail("UpdateParamsUI failed", err);
    Image first, second;
    if (HxErr err = host.session->Render(values, layer, factor, first)) Fail("render failed", err);
    if (HxErr err = host.session->Render(values, layer, factor, second)) Fail("second render failed", err);
    if (first.width != (w + factor - 1) / factor || first.height != (h + factor - 1) / factor)
        Fail("output has the wrong size", first.width);
    if (first.argb != second.argb) Fail("the same words gave different pixels", factor);
    if (Session::LiveHandles() != handles || Session::OpenStringTables() != tables)
        Fail("a render left handles or tables open", static_cast<long>(Session::LiveHandles() - handles));
    return 0;
}
