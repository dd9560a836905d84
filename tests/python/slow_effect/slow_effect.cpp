// A test-only plug-in: the real effect, except that each render first polls
// the host's abort callback once a millisecond for SKYFORK_SLOW_SECONDS
// (default 60) before rendering. A front-end whose cancellation does not
// reach the effect's abort poll hangs on it; one whose GIL stays held stalls
// every other thread for that long.
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "skyfork/host_api.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Real {
    HxPluginDataEntryFn dataEntry = nullptr;
    HxFilterMainFn filterMain = nullptr;
};

const Real& Effect() {
    static const Real real = [] {
        Real r;
        if (void* library = dlopen(SKYFORK_REAL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL)) {
            r.dataEntry = reinterpret_cast<HxPluginDataEntryFn>(dlsym(library, HX_PLUGIN_DATA_ENTRY_SYMBOL));
            r.filterMain = reinterpret_cast<HxFilterMainFn>(dlsym(library, HX_FILTER_MAIN_SYMBOL));
        }
        return r;
    }();
    return real;
}

double SlowSeconds() {
    const char* text = std::getenv("SKYFORK_SLOW_SECONDS");
    return text != nullptr && *text != '\0' ? std::atof(text) : 60.0;
}

}  // namespace

EXPORT HxErr PluginDataEntryFunction(void* hostData, HxRegisterEffectFn registerEffect) {
    if (Effect().dataEntry == nullptr) return HxErrOutOfMemory;
    return Effect().dataEntry(hostData, registerEffect);
}

EXPORT HxErr FilterMain(int32_t command, HxInData* in, HxOutData* out, HxParamList params, RasterView* output,
                        void* extra) {
    if (Effect().filterMain == nullptr) return HxErrOutOfMemory;
    if (command == CmdRender && in != nullptr && in->utils != nullptr) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(SlowSeconds());
        while (std::chrono::steady_clock::now() < end) {
            if (HxErr err = in->utils->pollAbort(in->effect)) return err;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return Effect().filterMain(command, in, out, params, output, extra);
}
