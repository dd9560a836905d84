// Indices of the effect's localizable texts, as GetString is asked for them.
// The texts themselves live with the entry's string table.
#pragma once

#include <cstdint>

namespace skyfork {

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

}  // namespace skyfork
