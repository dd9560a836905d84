#include <dlfcn.h>

#include "adapter_directory.h"

namespace skyfork::frei0r {
namespace {

// Any address inside this shared object serves dladdr.
int anchor = 0;

}  // namespace

std::string AdapterDirectory() {
    Dl_info info{};
    if (dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr) return {};
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace skyfork::frei0r
