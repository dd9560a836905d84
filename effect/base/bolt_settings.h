// The per-frame record of converted parameter values that bolts, noise and
// painting read, with the frame's noise field. Built once per render command
// on that command's stack (render/settings.h); read-only afterwards (the
// second pass of a two-way strike swaps its two points).
#pragma once

#include <cstdint>

#include "skyfork/host_api.h"

namespace skyfork {

enum BoltFlags : int32_t { FlagMainCoreNoDecay = 2, FlagMainCoreCollisionOnly = 4 };

constexpr uint8_t kCoreAlphaByte = 210;
constexpr uint8_t kGlowAlphaByte = 255;

constexpr int kNoiseFieldSide = 64;
constexpr int kNoiseFieldCells = kNoiseFieldSide * kNoiseFieldSide;

// 64 rows of 64 doubles, row-major, seeded once per frame (noise/noise_field.h).
struct NoiseField {
    double cells[kNoiseFieldCells];
};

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

}  // namespace skyfork
