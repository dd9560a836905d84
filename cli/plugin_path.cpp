/*
 * Chooses the path of the plug-in library and opens it. LoadPlugin hands the path from FindPlugin
 * to the Plugin constructor and turns a HostError into a RenderError that names both ways to give
 * another path.
 */
#include "plugin_path.h"

#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace skyfork::cli {

std::string FindPlugin(const std::string& explicitPath) {
    if (!explicitPath.empty()) return explicitPath;
    if (const char* env = std::getenv("SKYFORK_PLUGIN"); env != nullptr && *env != '\0') return env;
    std::vector<char> buffer(4096);
    // readlink writes no terminator, so the string is built from the returned length. On failure
    // exe stays empty and the folder becomes ".".
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    std::string exe = n > 0 ? std::string(buffer.data(), size_t(n)) : std::string();
    size_t slash = exe.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : exe.substr(0, slash);
    return folder + "/../lib/libskyfork.so";
}

}  // namespace skyfork::cli

#include "errors.h"
#include "plugin_loader.h"

namespace skyfork::cli {

std::unique_ptr<standalone::Plugin> LoadPlugin(const std::string& explicitPath) {
    std::string path = FindPlugin(explicitPath);
    try {
        return std::make_unique<standalone::Plugin>(path);
    } catch (const standalone::HostError& e) {
        throw RenderError(std::string("cannot load the plug-in: ") + e.what() +
                          "; pass --plugin PATH or set SKYFORK_PLUGIN");
    }
}

}  // namespace skyfork::cli
