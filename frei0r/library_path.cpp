/*
 * Builds an ordered list of paths for the effect library, and finds the directory this object was
 * loaded from, which LibraryCandidates takes as adapterDir. Nothing here opens or tests a path.
 */
#include "library_path.h"

#include <dlfcn.h>

namespace skyfork::frei0r {
namespace {

constexpr const char* kLibraryName = "libskyfork.so";

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Any address inside this shared object serves dladdr.
int anchor = 0;

}  // namespace

std::vector<std::string> LibraryCandidates(const char* envValue, const std::string& adapterDir,
                                           const std::string& installLibDir) {
    // An explicit choice is never silently replaced by another copy.
    if (envValue != nullptr && *envValue != '\0') return {envValue};
    std::vector<std::string> list;
    // An unknown directory must add nothing: Join would turn it into the bare file name, which
    // dlopen looks up on the system's search path.
    if (!adapterDir.empty()) {
        list.push_back(Join(adapterDir, kLibraryName));
        list.push_back(Join(adapterDir, std::string("../") + kLibraryName));
        list.push_back(Join(adapterDir, std::string("../lib/") + kLibraryName));
    }
    if (!installLibDir.empty()) list.push_back(Join(installLibDir, kLibraryName));
    return list;
}

std::string AdapterDirectory() {
    Dl_info info{};
    if (dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr) return {};
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // A slash at 0 means the root; substr would give an empty string there, which stands for
    // unknown.
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace skyfork::frei0r
