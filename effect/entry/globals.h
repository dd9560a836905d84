// The effect's global lifecycle: set-up, tear-down and the about text, and the
// only state that outlives a command. Called through DispatchCommand on the
// host's thread; only set-up and tear-down write the global data.
#pragma once

#include <cstdint>

#include "base/effect_globals.h"
#include "skyfork/host_api.h"

namespace skyfork {

constexpr uint64_t kGlobalsHandleSize = 8;
constexpr uint32_t kEffectVersionWord = 0x00088600;  // 558592; shown as version 1.1
constexpr const char* kSetupFailedMessage = "Skyfork could not be initialized.";

HxErr GlobalSetup(HxInData* in, HxOutData* out);
HxErr GlobalTeardown(HxInData* in, HxOutData* out);
HxErr About(HxInData* in, HxOutData* out);

}  // namespace skyfork
