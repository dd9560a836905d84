/*
 * Loads the effect and turns a LoadError into the command's own error types, adding advice on
 * which option to change.
 */
#include "plugin_loader.h"

#include "errors.h"

namespace skyfork::cli {

// The path, the executable's folder and the catalogue are handed to Locate, and only LoadError is
// translated; other exceptions pass through unchanged.
std::shared_ptr<const standalone::Effect> LoadEffect(const std::string& explicitPath,
                                                     const std::string& catalogue,
                                                     standalone::RenderThreads threads) {
    try {
        return standalone::Effect::Locate(explicitPath, standalone::Effect::ExecutableFolder(), catalogue,
                                          threads);
    } catch (const standalone::LoadError& e) {
        switch (e.stage()) {
            case standalone::LoadError::Stage::Library:
                throw standalone::HostError(std::string("cannot load the plug-in: ") + e.what() +
                                            "; pass --plugin PATH or set SKYFORK_PLUGIN");
            case standalone::LoadError::Stage::Catalogue:
                throw standalone::ValueError(std::string("--lang: ") + e.what() +
                                             "; give a JSON object of string keys to texts");
            // There is no option to suggest here, so the message goes out as it is through the
            // HostError below.
            case standalone::LoadError::Stage::SetUp:
                break;
        }
        throw standalone::HostError(e.what());
    }
}

}  // namespace skyfork::cli
