#include "noise/noise_field.h"

namespace skyfork {

namespace {

constexpr uint32_t kRandomMultiplier = 1103515245u;
constexpr uint32_t kRandomIncrement = 12345u;
constexpr uint32_t kTimeStateBase = 0xC21F1C8Au;
constexpr uint32_t kTimeStateMultiplier = 0x2C23A807u;

// Time windows k = -2 .. 3 around the integer part of the state.
constexpr int kTimeGenerators = 6;

}  // namespace

NoiseRandom TimeGenerator(uint32_t timeWord) {
    return NoiseRandom{kTimeStateBase - timeWord * kTimeStateMultiplier};
}

uint32_t NextRandom(NoiseRandom& generator) {
    generator.state = generator.state * kRandomMultiplier + kRandomIncrement;
    return (generator.state >> 16) & 0x7FFFu;
}

double ControlValue(uint32_t r) {
    return static_cast<double>(r) * 6.103515625e-5 - 1.0;
}

// Evaluation order is part of the contract: the field's bits depend on it.
double BSplineBlend(double p0, double p1, double p2, double p3, double t) {
    const double u = 1.0 - t;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double w0 = u * u * u;
    const double w1 = (3.0 * t3 - 6.0 * t2) + 4.0;
    const double w2 = ((3.0 * t2 - 3.0 * t3) + 3.0 * t) + 1.0;
    const double w3 = t3;
    return (((w1 * p1 + w0 * p0) + w2 * p2) + w3 * p3) * 0.2;
}

// baseWord and stepWord wrap modulo 2^32 by design: the largest conductivity
// state gives a base word of 0x80000000 and its time words wrap without a
// special case.
void SeedNoiseField(NoiseField& field, uint32_t baseWord, uint32_t stepWord, double fraction) {
    NoiseRandom time[kTimeGenerators];
    for (int k = 0; k < kTimeGenerators; ++k) {
        const uint32_t word = baseWord + static_cast<uint32_t>(k - 2) * stepWord;
        time[k] = TimeGenerator(word);
    }
    NoiseRandom phase{kPhaseSeed};

    for (int c = 0; c < kNoiseFieldCells; ++c) {
        const double j = ControlValue(NextRandom(phase));
        double a[kTimeGenerators];
        for (int k = 0; k < kTimeGenerators; ++k) {
            a[k] = ControlValue(NextRandom(time[k]));
        }
        // a[0] .. a[5] hold the control values of times -2 .. 3.
        const double t = j + fraction;
        if (t < 0.0) {
            field.cells[c] = BSplineBlend(a[0], a[1], a[2], a[3], t + 1.0);
        } else if (t > 1.0) {
            field.cells[c] = BSplineBlend(a[2], a[3], a[4], a[5], t - 1.0);
        } else {
            field.cells[c] = BSplineBlend(a[1], a[2], a[3], a[4], t);
        }
    }
}

}  // namespace skyfork
