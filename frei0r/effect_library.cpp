#include "effect_library.h"

#include <unistd.h>
#include <cstdlib>
#include <mutex>

#include "library_path.h"
#include "report.h"

#ifndef SKYFORK_INSTALL_LIBDIR
#define SKYFORK_INSTALL_LIBDIR ""
#endif

namespace skyfork::frei0r {
namespace {

std::vector<FreiParam> ProbeParams(const standalone::Plugin& plugin) {
    standalone::Session session(plugin);
    HxErr err = session.GlobalSetup();
    if (err != 0)
        throw standalone::HostError("the effect's global set-up failed with code " + std::to_string(err));
    err = session.ParamsSetup();
    if (err != 0)
        throw standalone::HostError("the effect's parameter set-up failed with code " + std::to_string(err));
    return BuildParamTable(session.declarations());
}

}  // namespace

EffectLibrary LoadEffectLibrary(const std::vector<std::string>& candidates) {
    EffectLibrary lib;
    lib.params = BuildParamTable({});
    std::string tried;
    for (const std::string& path : candidates) {
        // Missing files are only worth a mention when nothing else works.
        if (candidates.size() > 1 && access(path.c_str(), R_OK) != 0) {
            tried += (tried.empty() ? "" : ", ") + path + " (missing)";
            continue;
        }
        try {
            auto plugin = std::make_unique<standalone::Plugin>(path);
            std::vector<FreiParam> params = ProbeParams(*plugin);
            lib.plugin = std::move(plugin);
            lib.params = std::move(params);
            lib.error.clear();
            return lib;
        } catch (const std::exception& e) {
            tried += (tried.empty() ? "" : ", ") + path + " (" + e.what() + ")";
        }
    }
    if (candidates.empty()) tried = "no place to look";
    lib.error = "cannot load the effect library libskyfork.so; tried " + tried +
                ". Set SKYFORK_PLUGIN to its path. Frames pass through unchanged";
    return lib;
}

const EffectLibrary& Library() {
    static std::once_flag once;
    static std::unique_ptr<EffectLibrary> library;
    std::call_once(once, [] {
        try {
            library = std::make_unique<EffectLibrary>(LoadEffectLibrary(LibraryCandidates(
                std::getenv("SKYFORK_PLUGIN"), AdapterDirectory(), SKYFORK_INSTALL_LIBDIR)));
        } catch (...) {
            library = std::make_unique<EffectLibrary>();
            library->error = "cannot load the effect library: out of memory";
        }
        if (!library->error.empty()) Report(library->error);
    });
    return *library;
}

}  // namespace skyfork::frei0r
