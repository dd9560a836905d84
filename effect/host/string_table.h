// The effect's 38 localizable texts, handed to the host's string service at
// global set-up. Static data: never written after load, safe to read from any thread.
#pragma once

#include <array>
#include <cstdint>

#include "skyfork/host_api.h"

namespace skyfork {

// Indices of the texts, as GetString is asked for them.
enum StringIndex : int32_t {
    StrAbout = 0,
    StrLightningType = 1,
    StrLightningTypeItems = 2,
    StrOrigin = 3,
    StrContextualControl = 4,
    StrConductivityState = 5,
    StrCoreSettings = 6,
    StrCoreRadius = 7,
    StrCoreOpacity = 8,
    StrCoreColor = 9,
    StrGlowSettings = 10,
    StrGlowRadius = 11,
    StrGlowOpacity = 12,
    StrGlowColor = 13,
    StrAlphaObstacle = 14,
    StrTurbulence = 15,
    StrForking = 16,
    StrDecay = 17,
    StrDecayMainCoreName = 18,
    StrDecayMainCoreLabel = 19,
    StrCompositeName = 20,
    StrCompositeLabel = 21,
    StrExpertSettings = 22,
    StrComplexity = 23,
    StrMinForkDistance = 24,
    StrTerminationThreshold = 25,
    StrCollisionOnlyName = 26,
    StrCollisionOnlyLabel = 27,
    StrFractalType = 28,
    StrFractalTypeItems = 29,
    StrCoreDrain = 30,
    StrForkStrength = 31,
    StrForkVariation = 32,
    StrSuiteAcquireFailed = 33,
    StrLabelDirection = 34,
    StrLabelOuterRadius = 35,
    StrLabelNotInUse = 36,
    StrSuiteReleaseFailed = 37,
    StrCount = 38
};

// "key=default" per index; the key is "$$$/HX/Skyfork/LStr/" and four digits.
extern const std::array<const char*, StrCount> kStringTexts;

constexpr const char* kStringTableIdentifier = "QRBL_Skyfork_2";
constexpr uint64_t kStringTableEntryCount = StrCount + 1;  // the closing entry included

// The descriptor whose address global set-up puts into OpenStringTable's slot.
// Writable static data, as the host's interface takes it; the effect never writes it.
StringTableDescriptor* StringTable();

}  // namespace skyfork
