// Indices of the parameter array: a parameter's index equals its declaration id.
#pragma once

namespace skyfork {

enum ParamIndex : int {
    ParamInputLayer = 0,
    ParamLightningType = 1,
    ParamOrigin = 2,
    ParamControl = 3,
    ParamConductivityState = 4,
    ParamCoreGroupStart = 5,
    ParamCoreRadius = 6,
    ParamCoreOpacity = 7,
    ParamCoreColor = 8,
    ParamCoreGroupEnd = 9,
    ParamGlowGroupStart = 10,
    ParamGlowRadius = 11,
    ParamGlowOpacity = 12,
    ParamGlowColor = 13,
    ParamGlowGroupEnd = 14,
    ParamAlphaObstacle = 15,
    ParamTurbulence = 16,
    ParamForking = 17,
    ParamDecay = 18,
    ParamDecayMainCore = 19,
    ParamCompositeOnOriginal = 20,
    ParamExpertGroupStart = 21,
    ParamComplexity = 22,
    ParamMinForkDistance = 23,
    ParamTerminationThreshold = 24,
    ParamMainCoreCollisionOnly = 25,
    ParamFractalType = 26,
    ParamCoreDrain = 27,
    ParamForkStrength = 28,
    ParamForkVariation = 29,
    ParamExpertGroupEnd = 30,
    ParamCount = 31  // the thirty declared parameters and the input layer
};

// "Lightning Type" item numbers; 5 is the popup's separator.
enum LightningType : int {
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

}  // namespace skyfork
