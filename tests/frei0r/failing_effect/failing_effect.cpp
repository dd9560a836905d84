// A test-only effect that registers like Skyfork, declares thirty plain
// parameters and fails every render with the effect's out-of-memory code and
// a message, so the adapter's handling of a failed render can be seen in a
// real host.
#include <cstdio>
#include <cstring>

#include "skyfork/host_api.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Ids run from 1 to this number, so the loop in Declare includes it.
constexpr int32_t kDeclared = 30;

// Registers the sliders P1 to P30 one by one. The first error from addParam ends the loop and is
// returned as it is, and paramCount is then left unwritten.
HxErr Declare(HxInData* in, HxOutData* out) {
    for (int32_t id = 1; id <= kDeclared; ++id) {
        HxParamDef def;
        // Fields not assigned below must reach the host as zero, not as leftover stack bytes.
        std::memset(&def, 0, sizeof def);
        def.id = id;
        def.kind = HxParamIntSlider;
        std::snprintf(def.name, sizeof def.name, "P%d", static_cast<int>(id));
        def.u.intSlider.validMax = 10;
        def.u.intSlider.sliderMax = 10;
        HxErr err = in->utils->addParam(in->effect, -1, &def);
        if (err != 0) return err;
    }
    // Ids start at 1, so the count also covers index 0: 30 declared parameters give 31.
    out->paramCount = kDeclared + 1;
    return 0;
}

}  // namespace

EXPORT HxErr PluginDataEntryFunction(void* hostData, HxRegisterEffectFn registerEffect) {
    if (registerEffect == nullptr) return HxErrOutOfMemory;
    return registerEffect(hostData, "Failing", "QRBL Skyfork 2", "Test", HX_FILTER_MAIN_SYMBOL,
                          HX_EFFECT_KIND_CODE, 0, 0, 0);
}

EXPORT HxErr FilterMain(int32_t command, HxInData* in, HxOutData* out, HxParamList, RasterView*, void*) {
    if (in == nullptr || out == nullptr || in->utils == nullptr) return HxErrOutOfMemory;
    switch (command) {
        case CmdGlobalSetup: {
            HxHandle handle = in->utils->newHandle(8);
            if (handle == nullptr) return HxErrOutOfMemory;
            // The handle stays in globalData until CmdGlobalTeardown disposes of it and clears the
            // field.
            out->globalData = handle;
            return 0;
        }
        case CmdGlobalTeardown:
            if (in->globalData != nullptr) in->utils->disposeHandle(in->globalData);
            out->globalData = nullptr;
            return 0;
        case CmdParamsSetup:
            return Declare(in, out);
        case CmdRender:
            // ffmpeg_test.cpp searches ffmpeg's error output for this exact text, so both must
            // change together.
            in->utils->copyMessage(out->message, sizeof out->message, "not enough memory for the bolt queue");
            out->flags |= HxOutFlagDisplayErrorMessage;
            return HxErrOutOfMemory;
        default:
            return 0;
    }
}
