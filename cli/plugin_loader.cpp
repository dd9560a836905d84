/*
 * Finds the effect's library, loads it and turns load failures into the command's own errors.
 * LoadEffect takes its path from PluginPath and sorts a LoadError by the stage that failed, so the
 * message can name the option to change.
 */
#include "plugin_loader.h"

#include <unistd.h>

#include "errors.h"

namespace skyfork::cli {

std::string PluginPath(const std::string& explicitPath) {
    const std::vector<std::string> candidates =
        standalone::Effect::PluginCandidates(explicitPath, standalone::Effect::ExecutableFolder());
    // The first readable candidate wins. Only read access is tested, so if that file then fails to
    // load, LoadEffect reports it and tries no later candidate.
    for (const std::string& path : candidates) {
        if (::access(path.c_str(), R_OK) == 0) return path;
    }
    // None is there: the loader's message names the last place looked.
    return candidates.empty() ? "libskyfork.so" : candidates.back();
}

std::shared_ptr<const standalone::Effect> LoadEffect(const std::string& explicitPath,
                                                     const std::string& catalogue,
                                                     standalone::RenderThreads threads) {
    try {
        return standalone::Effect::Load(PluginPath(explicitPath), catalogue, threads);
    } catch (const standalone::LoadError& e) {
        switch (e.stage()) {
            case standalone::LoadError::Stage::Library:
                throw RenderError(std::string("cannot load the plug-in: ") + e.what() +
                                  "; pass --plugin PATH or set SKYFORK_PLUGIN");
            case standalone::LoadError::Stage::Catalogue:
                throw UsageError(std::string("--lang: ") + e.what() +
                                 "; give a JSON object of string keys to texts");
            // No option to suggest here: the break leads to the plain RenderError below the
            // switch.
            case standalone::LoadError::Stage::SetUp:
                break;
        }
        throw RenderError(e.what());
    }
}

}  // namespace skyfork::cli
