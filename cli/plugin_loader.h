// Loading the plug-in for a command.
#pragma once

#include <memory>
#include <string>

#include "skyfork/standalone/host.h"

namespace skyfork::cli {

// Loads the plug-in FindPlugin(explicitPath) names. Throws RenderError that
// says how to point the command at the library.
std::unique_ptr<standalone::Plugin> LoadPlugin(const std::string& explicitPath);

}  // namespace skyfork::cli
