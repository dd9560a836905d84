// The library's only two exported symbols. Nothing thrown inside the effect may
// reach the host: whatever escapes (in practice only std::bad_alloc) is
// answered as out of memory.
#include "entry/dispatch.h"
#include "entry/registration.h"
#include "skyfork/host_api.h"

#define SKYFORK_EXPORT extern "C" __attribute__((visibility("default")))

SKYFORK_EXPORT HxErr PluginDataEntryFunction(void* hostData, HxRegisterEffectFn registerEffect) {
    try {
        return skyfork::RegisterEffects(hostData, registerEffect);
    } catch (...) {
        return HxErrOutOfMemory;
    }
}

SKYFORK_EXPORT HxErr FilterMain(int32_t command, HxInData* in, HxOutData* out, HxParamList params,
                                RasterView* output, void* extra) {
    try {
        return skyfork::DispatchCommand(command, in, out, params, output, extra);
    } catch (...) {
        return HxErrOutOfMemory;
    }
}
