// CmdParamChanged and CmdUpdateParamsUI: relabels the second point parameter
// to fit the lightning type, through the host's parameter-utilities suite.
// Called through DispatchCommand on the host's thread.
#pragma once

#include <cstdint>

#include "skyfork/host_api.h"

namespace skyfork {

constexpr const char* kAcquireFallbackMessage = "Not able to acquire HXFX Suite.";
constexpr const char* kReleaseFallbackMessage = "Not able to release HXFX Suite.";

// Always 0: a missing suite is reported in the message buffer only.
HxErr UpdateParamLabels(HxInData* in, HxOutData* out, HxParamList params);

// 0 when *suite now holds a table; else 516 with `message` (or the fallback
// when null) in the message buffer and the error flag set.
HxErr AcquireSuiteOrReport(HxInData* in, HxOutData* out, const char* name, int32_t version,
                           const char* message, const void** suite);
// 0, or 516 reported as above when the host has no broker to take it back.
HxErr ReleaseSuiteOrReport(HxInData* in, HxOutData* out, const char* name, int32_t version,
                           const char* message);

}  // namespace skyfork
