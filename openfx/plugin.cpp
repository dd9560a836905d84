// The bundle's exports. The support library's own pair is built under other
// names (see CMakeLists.txt) and reached through these, which refuse an index
// beyond the one plug-in instead of reading past its table, and let no
// exception out to the host.
#include <exception>

#include "factory.h"

extern "C" {
int skyforkSupportGetNumberOfPlugins(void);
OfxPlugin* skyforkSupportGetPlugin(int nth);
}

namespace OFX::Plugin {

void getPluginIDs(OFX::PluginFactoryArray& ids) {
    static skyfork::openfx::SkyforkFactory factory(skyfork::openfx::kPluginId, SKYFORK_VERSION_MAJOR,
                                                   SKYFORK_VERSION_MINOR);
    ids.push_back(&factory);
}

}  // namespace OFX::Plugin

extern "C" {

__attribute__((visibility("default"))) int OfxGetNumberOfPlugins(void) {
    try {
        return skyforkSupportGetNumberOfPlugins();
    } catch (...) {
        return 0;
    }
}

__attribute__((visibility("default"))) OfxPlugin* OfxGetPlugin(int nth) {
    try {
        if (nth < 0 || nth >= skyforkSupportGetNumberOfPlugins()) return nullptr;
        return skyforkSupportGetPlugin(nth);
    } catch (...) {
        return nullptr;
    }
}

}  // extern "C"
