/*
 * Builds the list of effects and hands each entry to the host's callback until one is refused. The
 * strings passed belong to a local list, so their pointers are valid only during the call.
 */
#include "entry/registration.h"

#include <new>

namespace skyfork {

void BuildRegistrationList(RegistrationList& list) {
    list.push_back(RegistrationEntry{"$$$/HX/Effect/Name/Skyfork=Skyfork", "QRBL Skyfork 2",
                                     "$$$/Vantrel/FiltersAndEffects/Category/Generate=Generate",
                                     HX_FILTER_MAIN_SYMBOL, 0});
}

HxErr RegisterEffects(void* hostData, HxRegisterEffectFn registerEffect) {
    if (registerEffect == nullptr) return HxErrMissingRecord;
    RegistrationList list;
    // Building the list allocates, and a failure becomes an error code before the host has been
    // called.
    try {
        BuildRegistrationList(list);
    } catch (const std::bad_alloc&) {
        return HxErrOutOfMemory;
    }
    HxErr result = HxErrNone;
    for (const RegistrationEntry& entry : list) {
        // Stops at the first refusal, so a later success cannot overwrite its error.
        if (result != HxErrNone) break;
        result = registerEffect(hostData, entry.name.c_str(), entry.matchName.c_str(), entry.category.c_str(),
                                entry.entryPoint.c_str(), kRegistrationKindCode, kRegistrationNumber1,
                                kRegistrationNumber2, entry.reserved);
    }
    return result;
}

}  // namespace skyfork
