// The global data block and the one way every layer reads the string table
// through it. Only the entry's set-up and tear-down write the block; any
// command may read it on the host's calling thread.
#pragma once

#include <cstdint>

#include "skyfork/host_api.h"

namespace skyfork {

// Kept in an 8-byte host memory handle from a successful set-up to tear-down.
struct EffectGlobals {
    void* stringTable;  // the table handle OpenStringTable left in its slot
};
// The handle is 8 bytes on every target; a 32-bit one (WebAssembly) fills half.
static_assert(sizeof(EffectGlobals) <= 8, "the block lives in an 8-byte handle");

// The block a handle holds; null for a missing handle or an empty one.
EffectGlobals* GlobalsBlock(HxHandle handle);

// The table handle kept in the block named by the input record; null when the
// host sends a command without a set-up block.
void* StringTableHandle(const HxInData* in);

// Text `index` of the string table, or null when there is no table or the
// host has no text for it.
const char* TableString(const HxInData* in, int32_t index);

}  // namespace skyfork
