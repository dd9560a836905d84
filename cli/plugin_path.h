// Where the command finds the plug-in library.
#pragma once

#include <string>

namespace skyfork::cli {

// explicitPath if given, else $SKYFORK_PLUGIN if set, else
// <folder of this executable>/../lib/libskyfork.so.
std::string FindPlugin(const std::string& explicitPath);

}  // namespace skyfork::cli
