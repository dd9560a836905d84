#include "render/frame.h"

#include "base/host_services.h"
#include "base/param_ids.h"
#include "bolt/seed.h"
#include "noise/noise_field.h"
#include "render/frame_bands.h"
#include "render/paint.h"
#include "render/settings.h"

namespace skyfork {

namespace {

constexpr uint32_t kNoiseStepWord = 0x10000;

// The whole input layer, or a transparent frame.
HxErr PrepareOutput(HxInData* in, HxParamList params, bool composite, RasterView* output) {
    if (composite) {
        const HxParamDef* layer = params == nullptr ? nullptr : params[ParamInputLayer];
        return CopyImage(in, layer, output);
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

// One pass owns one heap block for its queue, freed on every way out, the
// cancelled one included.
HxErr RunPass(const BoltSettings& settings, const BoltSeed& first) {
    const QueueBlock block;
    if (block.seeds() == nullptr) {
        return HxErrOutOfMemory;
    }
    BoltQueue queue{0, 0, block.seeds()};
    queue.seeds[0] = first;
    queue.count = 1;

    for (int32_t i = 0; i < queue.count; ++i) {  // count grows as forks are queued
        queue.current = i;
        const HxErr r = PaintBolt(queue, settings);
        if (r != HxErrNone) {
            return r;
        }
    }
    return HxErrNone;
}

// On the host's threads where it offers them, else on this one.
HxErr RunPassOn(const HostThreads& threads, const BoltSettings& settings, const BoltSeed& first) {
    return threads.active() ? RunPassOnThreads(settings, first, threads) : RunPass(settings, first);
}

}  // namespace

// The settings, with their 32 KiB noise field, live on this call's stack.
HxErr RenderFrame(HxInData* in, HxOutData* out, HxParamList params, RasterView* output) {
    (void)out;
    if (output == nullptr) {
        return HxErrMissingRecord;  // nothing to prepare or paint into
    }
    const FrameValues values = ReadFrameValues(params);
    const HxErr prepared = PrepareOutput(in, params, values.compositeOnOriginal, output);
    if (prepared != HxErrNone) {
        return prepared;
    }
    if (values.coreOpacityFraction <= 0.0 && values.glowOpacityFraction <= 0.0) {
        return HxErrNone;
    }

    BoltSettings settings = BuildBoltSettings(in, params, output);
    SeedFromConductivity(settings, values.conductivityState);

    const float originX = settings.originX;
    const float originY = settings.originY;
    const float controlX = settings.controlX;
    const float controlY = settings.controlY;

    const HostThreads threads(in);
    const HxErr first = RunPassOn(threads, settings, MainSeed(originX, originY, controlX, controlY));
    if (first != HxErrNone || values.passes < 2) {
        return first;
    }

    // The second strike runs back from the control point; noise and offset stay.
    settings.originX = controlX;
    settings.originY = controlY;
    settings.controlX = originX;
    settings.controlY = originY;
    return RunPassOn(threads, settings, MainSeed(controlX, controlY, originX, originY));
}

}  // namespace skyfork
