#include "effect_library.h"

#include <cstdio>

namespace skyfork::openfx {
namespace {

std::shared_ptr<const standalone::Effect> LoadOnce() {
    try {
        return standalone::Effect::Locate("", standalone::Effect::ModuleFolder());
    } catch (const std::exception& e) {
        std::fprintf(
            stderr,
            "Skyfork (OpenFX): cannot load libskyfork.so (%s); put it beside Skyfork.ofx in the bundle or "
            "name it in SKYFORK_PLUGIN\n",
            e.what());
        return nullptr;
    }
}

// Made on first use, after the host library's own statics, so that it goes
// before them when the host unloads the bundle: its sessions tear down
// through the host library's registries.
const std::shared_ptr<const standalone::Effect>& TheEffect() {
    static const std::shared_ptr<const standalone::Effect> effect = LoadOnce();
    return effect;
}

}  // namespace

std::shared_ptr<const standalone::Effect> SharedEffect() {
    return TheEffect();
}

}  // namespace skyfork::openfx
