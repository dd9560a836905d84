// The octaves of the fractal sum side by side: four octaves' samples
// computed at once in the compiler's generic vectors of doubles, each lane
// with exactly the operations of the one-point samplers (turbulence.h) in
// their order, so that every sample, and the sum taken from them in octave
// order, is bit for bit the one-octave-at-a-time result. Pure functions.
#pragma once

#include <cstdint>

#include "base/bolt_settings.h"

namespace skyfork {

enum class Sampler : int32_t { Linear, SemiLinear, Spline };

constexpr int32_t kOctaveLanes = 4;

// samples[k] = the sampler at (x[k], y[k]) for k < kOctaveLanes.
void SampleOctaves(Sampler sampler, const NoiseField& field, const double* x, const double* y,
                   double* samples);

}  // namespace skyfork
