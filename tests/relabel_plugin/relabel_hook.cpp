// Linked only into a test build of the plug-in with the effect's string
// lookup wrapped at link time: the second point's labels change places (the
// strike types show "Outer Radius", the radial ones "Direction") and "Not in
// Use" reads "Unused". Everything else, pixels included, is the effect's own,
// so a host that knew the labels instead of asking would name the wrong one.
#include <cstdint>

#include "base/string_ids.h"
#include "skyfork/host_api.h"

// The linker's names for skyfork::TableString(const HxInData*, int32_t).
extern "C" const char* __real__ZN7skyfork11TableStringEPK8HxInDatai(const HxInData* in, int32_t index);

extern "C" const char* __wrap__ZN7skyfork11TableStringEPK8HxInDatai(const HxInData* in, int32_t index) {
    switch (index) {
        case skyfork::StrLabelDirection:
            return __real__ZN7skyfork11TableStringEPK8HxInDatai(in, skyfork::StrLabelOuterRadius);
        case skyfork::StrLabelOuterRadius:
            return __real__ZN7skyfork11TableStringEPK8HxInDatai(in, skyfork::StrLabelDirection);
        case skyfork::StrLabelNotInUse:
            return "Unused";
        default:
            return __real__ZN7skyfork11TableStringEPK8HxInDatai(in, index);
    }
}
