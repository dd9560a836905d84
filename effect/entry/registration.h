// The answer to PluginDataEntryFunction: offers the library's effects to the host.
// Called on the host's thread; keeps nothing after it returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "skyfork/host_api.h"

namespace skyfork {

// One effect's registration; the texts are owned by the entry.
struct RegistrationEntry {
    std::string name;
    std::string matchName;
    std::string category;
    std::string entryPoint;
    int32_t reserved = 0;
};

using RegistrationList = std::vector<RegistrationEntry>;

constexpr int32_t kRegistrationKindCode = HX_EFFECT_KIND_CODE;  // 'eFKT'
constexpr int32_t kRegistrationNumber1 = 13;
constexpr int32_t kRegistrationNumber2 = 26;

// Appends the library's entries to an empty list. Throws std::bad_alloc.
void BuildRegistrationList(RegistrationList& list);

// Never throws: a failure to build the list is answered with code 4.
HxErr RegisterEffects(void* hostData, HxRegisterEffectFn registerEffect);

}  // namespace skyfork
