#include "render/frame.h"

#include <cstdlib>

#include "bolt/seed.h"
#include "host/host_services.h"
#include "noise/noise_field.h"
#include "params/param_ids.h"
#include "render/paint.h"
#include "render/settings.h"

namespace skyfork {

namespace {

constexpr uint32_t kNoiseStepWord = 0x10000;

// Missing entries of the parameter array read as zero words, as in the settings.
const HxParamDef* ParamAt(HxParamList params, int index) {
    return params == nullptr ? nullptr : params[index];
}

double FixedParam(HxParamList params, int index) {
    const HxParamDef* def = ParamAt(params, index);
    return def == nullptr ? 0.0 : FixedToDouble(def->u.fixedSlider.value);
}

bool CheckboxOn(HxParamList params, int index) {
    const HxParamDef* def = ParamAt(params, index);
    return def != nullptr && def->u.checkbox.value != 0;
}

int32_t PopupValue(HxParamList params, int index) {
    const HxParamDef* def = ParamAt(params, index);
    return def == nullptr ? 0 : def->u.popup.value;
}

// The whole input layer, or a transparent frame.
HxErr PrepareOutput(HxInData* in, HxParamList params, RasterView* output) {
    if (CheckboxOn(params, ParamCompositeOnOriginal)) {
        return CopyImage(in, ParamAt(params, ParamInputLayer), output);
    }
    return FillImage(in, output);
}

// Follows the conductivity state smoothly: floor(s) in the base word, the rest
// as the fraction.
void SeedFromConductivity(BoltSettings& settings, double conductivity) {
    const double s = conductivity + 1.0;
    int32_t n = static_cast<int32_t>(s);  // |s| stays far inside 32 bits for any 16.16 word
    if (s < 0.0 && static_cast<double>(n) != s) {
        n = n - 1;
    }
    const uint32_t baseWord = static_cast<uint32_t>(n) << 16;
    SeedNoiseField(settings.noise, baseWord, kNoiseStepWord, s - static_cast<double>(n));
}

BoltSeed MainSeed(float x, float y, float targetX, float targetY) {
    BoltSeed seed{};
    seed.depth = 0;
    seed.noiseOffset = kMainNoiseOffset;
    seed.strength = 1.0;
    seed.x = x;
    seed.y = y;
    seed.targetX = targetX;
    seed.targetY = targetY;
    return seed;
}

// One pass owns one heap block for its queue (malloc, exactly 100 seeds),
// freed on every way out, the cancelled one included.
HxErr RunPass(const BoltSettings& settings, const BoltSeed& first) {
    BoltQueue queue{};
    queue.seeds = static_cast<BoltSeed*>(std::malloc(sizeof(BoltSeed) * kQueueCapacity));
    if (queue.seeds == nullptr) {
        return HxErrOutOfMemory;
    }
    queue.count = 0;
    queue.seeds[0] = first;
    queue.count = 1;

    HxErr r = HxErrNone;
    for (int32_t i = 0; i < queue.count; ++i) {  // count grows as forks are queued
        queue.current = i;
        r = PaintBolt(queue, settings);
        if (r != HxErrNone) {
            break;
        }
    }
    std::free(queue.seeds);
    return r;
}

}  // namespace

// The settings, with their 32 KiB noise field, live on this call's stack.
HxErr RenderFrame(HxInData* in, HxOutData* out, HxParamList params, RasterView* output) {
    (void)out;
    if (output == nullptr) {
        return HxErrMissingRecord;  // nothing to prepare or paint into
    }
    const HxErr prepared = PrepareOutput(in, params, output);
    if (prepared != HxErrNone) {
        return prepared;
    }

    const double coreOpacity = FixedParam(params, ParamCoreOpacity) * 0.01;
    const double glowOpacity = FixedParam(params, ParamGlowOpacity) * 0.01;
    if (coreOpacity <= 0.0 && glowOpacity <= 0.0) {
        return HxErrNone;
    }

    BoltSettings settings = BuildBoltSettings(in, params, output);
    SeedFromConductivity(settings, FixedParam(params, ParamConductivityState));

    const float originX = settings.originX;
    const float originY = settings.originY;
    const float controlX = settings.controlX;
    const float controlY = settings.controlY;

    const HxErr first = RunPass(settings, MainSeed(originX, originY, controlX, controlY));
    if (first != HxErrNone || PopupValue(params, ParamLightningType) != LightningTwoWayStrike) {
        return first;
    }

    // The second strike runs back from the control point; noise and offset stay.
    settings.originX = controlX;
    settings.originY = controlY;
    settings.controlX = originX;
    settings.controlY = originY;
    return RunPass(settings, MainSeed(controlX, controlY, originX, originY));
}

}  // namespace skyfork
