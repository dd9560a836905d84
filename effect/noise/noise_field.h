// The frame's table of smooth random values and its seeding from the
// conductivity state. Called on the render command's thread; no global state.
#pragma once

#include <cstdint>

#include "base/bolt_settings.h"

namespace skyfork {

// One 32-bit linear congruential state word; every generator is its own word.
struct NoiseRandom {
    uint32_t state;
};

// The phase generator restarts here at every seeding, so each cell keeps its
// phase from frame to frame.
constexpr uint32_t kPhaseSeed = 12356789u;

// The generator whose (c + 1)-th output is cell c's control value at the
// integer time whose 16.16 word is timeWord.
NoiseRandom TimeGenerator(uint32_t timeWord);

// Steps the generator once and returns r = bits 16 to 30 of the new state.
uint32_t NextRandom(NoiseRandom& generator);

// r mapped to [-1, 0.99993896484375].
double ControlValue(uint32_t r);

double BSplineBlend(double p0, double p1, double p2, double p3, double t);

void SeedNoiseField(NoiseField& field, uint32_t baseWord, uint32_t stepWord, double fraction);

}  // namespace skyfork
