#include "host_quirks.h"

namespace skyfork::openfx {
namespace {

struct Entry {
    const char* hostName;  // kOfxPropName as the host sets it
    HostQuirks quirks;
};

const Entry kKnownHosts[] = {
    {"MLT", {true, true, "MltOfxParamValue"}},
};

}  // namespace

HostQuirks QuirksOf(const std::string& hostName) {
    for (const Entry& e : kKnownHosts) {
        if (hostName == e.hostName) return e.quirks;
    }
    return {};
}

}  // namespace skyfork::openfx
