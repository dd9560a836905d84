// The library's only two exported symbols. Nothing thrown inside the effect may
// reach the host, so each entry ends in the same ladder of status codes.
#include <new>

#include "host/dispatch.h"
#include "host/registration.h"
#include "skyfork/host_api.h"

#define SKYFORK_EXPORT extern "C" __attribute__((visibility("default")))

SKYFORK_EXPORT HxErr PluginDataEntryFunction(void* hostData, HxRegisterEffectFn registerEffect) {
    try {
        return skyfork::RegisterEffects(hostData, registerEffect);
    } catch (const std::bad_alloc&) {
        return HxErrOutOfMemory;
    } catch (...) {
        return HxErrOutOfMemory;
    }
}

SKYFORK_EXPORT HxErr FilterMain(int32_t command, HxInData* in, HxOutData* out, HxParamList params,
                                RasterView* output, void* extra) {
    try {
        return skyfork::DispatchCommand(command, in, out, params, output, extra);
    } catch (const std::bad_alloc&) {
        return HxErrOutOfMemory;
    } catch (...) {
        return HxErrOutOfMemory;
    }
}
