/*
 * Turns a point into a steering vector by sampling layered noise. NoiseDisplacement evaluates
 * FractalNoise at three nearby points; FractalNoise scales the point, picks a sampler and lets
 * FractalSum add the octaves. SampleOctaves does the sampling four lanes at a time and falls back
 * to the one-point samplers here when a coordinate is too large or not finite. Both forms must
 * agree bit for bit, so a change to the arithmetic or its order here has to be repeated there.
 */
#include "noise/turbulence.h"

#include <algorithm>
#include <cmath>

#include "base/bolt_settings.h"
#include "noise/octave_lanes.h"

namespace skyfork {

namespace {

constexpr double kWrapPeriod = 65536.0;
// Beyond this the truncated quotient of WrapCoordinate no longer fits 32 bits.
constexpr double kWrapQuotientLimit = 2147483647.0;

// Scale and shift apply before the first octave too: x = 0 is sampled at -17.3, then at -48.267.
// Amplitudes run 0.8, 0.568, 0.40328.
constexpr double kOctaveScale = 1.79;
constexpr double kOctaveShiftX = -17.3;
constexpr double kOctaveShiftY = 9.7;
constexpr double kFirstAmplitude = 0.8;
constexpr double kAmplitudeFalloff = 0.71;
constexpr double kDisplacementStep = 0.5;

enum FractalBits : int32_t { FractalLinearBit = 1, FractalSemiLinearBit = 2, FractalSplineBit = 4 };

struct Cell {
    int32_t i;
    int32_t j;
    double fx;
    double fy;
};

Cell LocateCell(double x, double y) {
    const double wx = WrapCoordinate(x);
    const double wy = WrapCoordinate(y);
    const double flx = std::floor(wx);
    const double fly = std::floor(wy);
    return Cell{static_cast<int32_t>(flx), static_cast<int32_t>(fly), wx - flx, wy - fly};
}

double Bilinear(const NoiseField& field, const Cell& c, double wx, double wy) {
    const double v00 = LatticeValue(field, c.i, c.j);
    const double v10 = LatticeValue(field, c.i + 1, c.j);
    const double v01 = LatticeValue(field, c.i, c.j + 1);
    const double v11 = LatticeValue(field, c.i + 1, c.j + 1);
    return (wx * v10 + (1.0 - wx) * v00) * (1.0 - wy) + (wx * v11 + (1.0 - wx) * v01) * wy;
}

double Smoothstep(double f) {
    if (f < 0.0) {
        return 0.0;
    }
    if (f > 1.0) {
        return 1.0;
    }
    const double f2 = f * f;
    return (3.0 - 2.0 * f) * f2;
}

// The octaves' coordinates follow one another; their samples are taken four
// at a time side by side, and the sum adds them in octave order.
double FractalSum(Sampler sampler, double x, double y, int32_t octaves, const NoiseField& field) {
    double amplitude = kFirstAmplitude;
    double sum = 0.0;
    for (int32_t o = 0; o < octaves; o += kOctaveLanes) {
        // Six octaves take two rounds, of four lanes and then two. An octave count of zero or less
        // skips the loop and gives 0.
        const int32_t lanes = std::min(kOctaveLanes, octaves - o);
        double xs[kOctaveLanes];
        double ys[kOctaveLanes];
        for (int32_t k = 0; k < kOctaveLanes; ++k) {
            if (k < lanes) {
                x = x * kOctaveScale + kOctaveShiftX;
                y = y * kOctaveScale + kOctaveShiftY;
            }
            xs[k] = x;  // lanes past the last octave repeat it; their samples are not used
            ys[k] = y;
        }
        double samples[kOctaveLanes];
        SampleOctaves(sampler, field, xs, ys, samples);
        for (int32_t k = 0; k < lanes; ++k) {
            // Floating-point addition depends on order, so the samples are added one by one rather
            // than as a vector sum.
            sum = sum + samples[k] * amplitude;
            amplitude = amplitude * kAmplitudeFalloff;
        }
    }
    return sum;
}

float WidenAddNarrow(float v, double add) {
    return static_cast<float>(static_cast<double>(v) + add);
}

}  // namespace

// Reduces v to a period of 65536; the factor is 1/65536. For v = 65537.5, q is 1 and w is 1.5. For
// v = -70000, truncation gives q = -1 and w = -4464, which the last step lifts to 61072.
double WrapCoordinate(double v) {
    const double quotient = v * 1.52587890625e-5;
    double w;
    if (std::fabs(quotient) < kWrapQuotientLimit) {
        const int32_t q = static_cast<int32_t>(quotient);
        w = v - static_cast<double>(q) * kWrapPeriod;
    } else if (std::isfinite(v)) {
        // Out of the generator's reach; the exact remainder keeps the period.
        w = std::fmod(v, kWrapPeriod);
    } else {
        return 0.0;
    }
    if (w < 0.0) {
        // A tiny negative w can round up to exactly 65536. That is harmless, since LatticeValue
        // gives index 65536 the same cell as index 0.
        w += kWrapPeriod;
    }
    return w;
}

// Mixing in the other index's higher bits stretches the repeat from 64 steps to 2048: (0, 0) reads
// row 0, column 0, but (64, 0) reads column 2. As 2048 divides 65536, the wrap leaves no seam, and
// index -1, which the spline can ask for, reads the same cell as 65535.
double LatticeValue(const NoiseField& field, int32_t i, int32_t j) {
    const int32_t row = (i ^ (j >> 5)) & 63;
    const int32_t column = (j ^ (i >> 5)) & 63;
    return field.cells[row * kNoiseFieldSide + column];
}

double SampleLinear(const NoiseField& field, double x, double y) {
    const Cell c = LocateCell(x, y);
    return Bilinear(field, c, c.fx, c.fy);
}

double SampleSemiLinear(const NoiseField& field, double x, double y) {
    const Cell c = LocateCell(x, y);
    return Bilinear(field, c, Smoothstep(c.fx), Smoothstep(c.fy));
}

// Blends four rows of four values along x, then the four results along y. The weights total 1.2 in
// each pass, so a constant field of 1 samples as 1.44.
double SampleSpline(const NoiseField& field, double x, double y) {
    const Cell c = LocateCell(x, y);
    double rows[4];
    for (int k = 0; k < 4; ++k) {
        const int32_t r = c.j - 1 + k;
        rows[k] = BSplineBlend(LatticeValue(field, c.i - 1, r), LatticeValue(field, c.i, r),
                               LatticeValue(field, c.i + 1, r), LatticeValue(field, c.i + 2, r), c.fx);
    }
    return BSplineBlend(rows[0], rows[1], rows[2], rows[3], c.fy);
}

double FractalNoise(Vec2f point, const BoltSettings& settings) {
    // The scaling is a single-precision product, widened afterwards.
    const float sx = settings.noiseScale * point.x;
    const float sy = settings.noiseScale * point.y;
    const double x = static_cast<double>(sx);
    const double y = static_cast<double>(sy);
    const int32_t type = settings.fractalType;
    // The lowest set bit wins: type 3 samples linearly. With none of the three bits set the noise
    // is 0, and so is the displacement.
    if ((type & FractalLinearBit) != 0) {
        return FractalSum(Sampler::Linear, x, y, settings.octaves, settings.noise);
    }
    if ((type & FractalSemiLinearBit) != 0) {
        return FractalSum(Sampler::SemiLinear, x, y, settings.octaves, settings.noise);
    }
    if ((type & FractalSplineBit) != 0) {
        return FractalSum(Sampler::Spline, x, y, settings.octaves, settings.noise);
    }
    return 0.0;
}

// The offset moves x up and y down. The differences are not divided by the 0.5 step, which is
// taken before noiseScale is applied.
Vec2f NoiseDisplacement(Vec2f point, double noiseOffset, const BoltSettings& settings) {
    const float px = WidenAddNarrow(point.x, noiseOffset);
    const float py = WidenAddNarrow(point.y, -noiseOffset);
    const double a = FractalNoise(Vec2f{px, py}, settings);
    const double b = FractalNoise(Vec2f{WidenAddNarrow(px, kDisplacementStep), py}, settings);
    const double c = FractalNoise(Vec2f{px, WidenAddNarrow(py, kDisplacementStep)}, settings);
    return Vec2f{static_cast<float>(b - a), static_cast<float>(c - a)};
}

}  // namespace skyfork
