#include "effect_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace skyfork::openfx {
namespace {

std::mutex gLock;
std::shared_ptr<const standalone::Effect> gEffect;
std::string gFailure;
bool gTried = false;

// Any address inside this binary serves dladdr.
int anchor = 0;

}  // namespace

std::string BundleBinaryFolder() {
    Dl_info info{};
    if (dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr) return {};
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::shared_ptr<const standalone::Effect> SharedEffect() {
    std::lock_guard<std::mutex> guard(gLock);
    if (gTried) return gEffect;
    gTried = true;
    std::string reasons;
    for (const std::string& path : standalone::Effect::PluginCandidates("", BundleBinaryFolder())) {
        try {
            gEffect = standalone::Effect::Load(path);
            return gEffect;
        } catch (const std::exception& e) {
            reasons += std::string(reasons.empty() ? "" : "; ") + e.what();
        }
    }
    gFailure = "cannot load libskyfork.so (" + (reasons.empty() ? std::string("nowhere to look") : reasons) +
               "); put it beside Skyfork.ofx in the bundle or name it in SKYFORK_PLUGIN";
    std::fprintf(stderr, "Skyfork (OpenFX): %s\n", gFailure.c_str());
    return nullptr;
}

const std::string& LoadFailure() {
    std::lock_guard<std::mutex> guard(gLock);
    return gFailure;
}

}  // namespace skyfork::openfx
