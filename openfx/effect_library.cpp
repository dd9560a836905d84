#include "effect_library.h"

#include <cstdio>

namespace skyfork::openfx {
namespace {

struct Loaded {
    std::shared_ptr<const standalone::Effect> effect;
    std::string failure;
};

Loaded LoadOnce() {
    Loaded loaded;
    std::string reasons;
    for (const std::string& path :
         standalone::Effect::PluginCandidates("", standalone::Effect::ModuleFolder())) {
        try {
            loaded.effect = standalone::Effect::Load(path);
            return loaded;
        } catch (const std::exception& e) {
            reasons += std::string(reasons.empty() ? "" : "; ") + e.what();
        }
    }
    loaded.failure = "cannot load libskyfork.so (" +
                     (reasons.empty() ? std::string("nowhere to look") : reasons) +
                     "); put it beside Skyfork.ofx in the bundle or name it in SKYFORK_PLUGIN";
    std::fprintf(stderr, "Skyfork (OpenFX): %s\n", loaded.failure.c_str());
    return loaded;
}

// Made on first use, after the host library's own statics, so that it goes
// before them when the host unloads the bundle: its sessions tear down
// through the host library's registries.
const Loaded& TheEffect() {
    static const Loaded loaded = LoadOnce();
    return loaded;
}

}  // namespace

std::shared_ptr<const standalone::Effect> SharedEffect() {
    return TheEffect().effect;
}

const std::string& LoadFailure() {
    return TheEffect().failure;
}

}  // namespace skyfork::openfx
