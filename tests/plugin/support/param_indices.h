// Parameter indices and "Lightning Type" item numbers as a host sees them,
// written out here rather than taken from the effect's own headers, so that a
// wrong index in the effect fails these tests instead of moving with them.
#pragma once

namespace skyfork::test {

enum : int {
    ParamLightningType = 1,
    ParamOrigin = 2,
    ParamControl = 3,
    ParamConductivityState = 4,
    ParamCoreRadius = 6,
    ParamCoreOpacity = 7,
    ParamGlowRadius = 11,
    ParamGlowOpacity = 12,
    ParamGlowColor = 13,
    ParamAlphaObstacle = 15,
    ParamTurbulence = 16,
    ParamForking = 17,
    ParamDecay = 18,
    ParamDecayMainCore = 19,
    ParamCompositeOnOriginal = 20,
    ParamComplexity = 22,
    ParamMinForkDistance = 23,
    ParamForkStrength = 28,
    ParamForkVariation = 29
};

enum : int {
    LightningDirection = 1,
    LightningStrike = 2,
    LightningBreaking = 3,
    LightningBouncey = 4,
    LightningSeparator = 5,
    LightningOmni = 6,
    LightningAnywhere = 7,
    LightningVertical = 8,
    LightningTwoWayStrike = 9
};

}  // namespace skyfork::test
