// Value-noise samplers over the noise field, their fractal sum and the
// displacement the bolt generator steers with. Pure functions; read only.
#pragma once

#include <cstdint>

#include "base/vec2.h"
#include "noise/noise_field.h"

namespace skyfork {

struct BoltSettings;

double WrapCoordinate(double v);
double LatticeValue(const NoiseField& field, int32_t i, int32_t j);
double SampleLinear(const NoiseField& field, double x, double y);
double SampleSemiLinear(const NoiseField& field, double x, double y);
double SampleSpline(const NoiseField& field, double x, double y);

double FractalNoise(Vec2f point, const BoltSettings& settings);

// Forward differences of FractalNoise at the point shifted by noiseOffset.
Vec2f NoiseDisplacement(Vec2f point, double noiseOffset, const BoltSettings& settings);

}  // namespace skyfork
