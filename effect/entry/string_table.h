// The effect's 38 localizable texts, handed to the host's string service at
// global set-up. Static data: never written after load, safe to read from any thread.
#pragma once

#include <array>
#include <cstdint>

#include "base/string_ids.h"
#include "skyfork/host_api.h"

namespace skyfork {

constexpr const char* kStringTableIdentifier = "QRBL_Skyfork_2";
constexpr uint64_t kStringTableEntryCount = StrCount + 1;  // the closing entry included

// The descriptor whose address global set-up puts into OpenStringTable's slot.
// Writable static data, as the host's interface takes it; the effect never writes it.
StringTableDescriptor* StringTable();

}  // namespace skyfork
