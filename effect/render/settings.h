// The per-frame record of converted parameter values. Built once per render
// command on that command's stack; read-only afterwards (the second pass of a
// two-way strike swaps its two points).
#pragma once

#include <cstdint>

#include "noise/noise_field.h"
#include "skyfork/host_api.h"

namespace skyfork {

enum BoltFlags : int32_t { FlagMainCoreNoDecay = 2, FlagMainCoreCollisionOnly = 4 };

constexpr uint8_t kCoreAlphaByte = 210;
constexpr uint8_t kGlowAlphaByte = 255;

// fx(): a 16.16 word as a double.
constexpr double kFixedToDouble = 1.52587890625e-05;

struct BoltSettings {
    float originX;
    float originY;
    float controlX;
    float controlY;
    float alphaObstacle;
    float turbulence;
    float noiseScale;
    int32_t fractalType;
    int32_t octaves;
    float forkThreshold;
    float minForkDistance;
    int32_t flags;
    float coreDrain;
    float forkStrength;
    float forkVariation;
    float terminationThreshold;
    double decayRate;
    int32_t lightningType;
    float coreRadius;
    float coreOpacity;
    HxPixel coreColor;
    float glowRadius;
    float glowOpacity;
    HxPixel glowColor;
    float layerWidth;
    float layerHeight;
    float downsample;
    const HxInData* hostInput;
    HxSampleRequest sampleRequest;
    const RasterView* outputImage;  // the render command's output; not owned
    NoiseField noise;
};

double FixedToDouble(HxFixed word);

// Fills every field but noise. Cannot fail.
BoltSettings BuildBoltSettings(const HxInData* in, const HxParamList params, const RasterView* output);

}  // namespace skyfork
