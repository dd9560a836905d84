/*
 * Follows the chain from the input record through the host's handle and the globals block to the
 * string table, answering null at the first missing link, so callers need only one check.
 */
#include "base/effect_globals.h"

#include "base/host_services.h"

namespace skyfork {

EffectGlobals* GlobalsBlock(HxHandle handle) {
    if (handle == nullptr) return nullptr;
    return static_cast<EffectGlobals*>(*handle);
}

void* StringTableHandle(const HxInData* in) {
    const EffectGlobals* globals = GlobalsBlock(in->globalData);
    return globals != nullptr ? globals->stringTable : nullptr;
}

const char* TableString(const HxInData* in, int32_t index) {
    void* table = StringTableHandle(in);
    if (table == nullptr) return nullptr;
    return GetString(in, table, index);
}

}  // namespace skyfork
