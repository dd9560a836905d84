// The effect's global lifecycle: set-up, tear-down and the about text, and the
// only state that outlives a command. Called through DispatchCommand on the
// host's thread; only set-up and tear-down write the global data.
#pragma once

#include <cstdint>

#include "skyfork/host_api.h"

namespace skyfork {

// The global data block, kept in an 8-byte host memory handle from a
// successful set-up to tear-down.
struct EffectGlobals {
    void* stringTable;  // the table handle OpenStringTable left in its slot
};
static_assert(sizeof(EffectGlobals) == 8, "the block lives in an 8-byte handle");

constexpr uint64_t kGlobalsHandleSize = 8;
constexpr uint32_t kEffectVersionWord = 0x00088600;  // 558592; shown as version 1.1
constexpr const char* kSetupFailedMessage = "Skyfork could not be initialized.";

HxErr GlobalSetup(HxInData* in, HxOutData* out);
HxErr GlobalTeardown(HxInData* in, HxOutData* out);
HxErr About(HxInData* in, HxOutData* out);

// The table handle kept in the block named by the input record; null when the
// host sends a command without a set-up block.
void* StringTableHandle(const HxInData* in);

// Text `index` of the string table, or null when there is no table or the
// host has no text for it.
const char* TableString(const HxInData* in, int32_t index);

}  // namespace skyfork
