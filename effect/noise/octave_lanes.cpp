#include "noise/octave_lanes.h"

#include <cmath>

#include "noise/noise_field.h"
#include "noise/turbulence.h"

namespace skyfork {

namespace {

using Double4 = double __attribute__((vector_size(32)));
using Long4 = int64_t __attribute__((vector_size(32)));
using Int4 = int32_t __attribute__((vector_size(16)));

// Vectors travel between the helpers inside a struct: a bare vector as an
// argument or result would have a calling convention of its own for each
// instruction set; the helpers are inlined in any case.
#define SKYFORK_LANE inline __attribute__((always_inline))

struct Lanes {
    Double4 v;
};

constexpr double kWrapPeriod = 65536.0;
constexpr double kWrapQuotientLimit = 2147483647.0;  // as WrapCoordinate's

// Lane by lane: ifSet where mask is all ones, else otherwise. A select, not
// an addition, so that even the sign of a zero stays the scalar one.
SKYFORK_LANE Lanes Select(const Long4& mask, const Lanes& ifSet, const Lanes& otherwise) {
    return Lanes{(Double4)((mask & (Long4)ifSet.v) | (~mask & (Long4)otherwise.v))};
}

// WrapCoordinate per lane; false when a lane lies beyond the truncation's
// reach (or is not finite), which the caller leaves to the one-point form.
SKYFORK_LANE bool Wrap(const Lanes& v, Lanes* w) {
    const Double4 quotient = v.v * 1.52587890625e-5;
    for (int k = 0; k < kOctaveLanes; ++k) {
        if (!(std::fabs(quotient[k]) < kWrapQuotientLimit)) return false;
    }
    const Int4 q = __builtin_convertvector(quotient, Int4);
    const Lanes r{v.v - __builtin_convertvector(q, Double4) * kWrapPeriod};
    *w = Select(r.v < 0.0, Lanes{r.v + kWrapPeriod}, r);
    return true;
}

// BSplineBlend per lane, in its order of operations.
SKYFORK_LANE Lanes Blend(const Lanes& p0, const Lanes& p1, const Lanes& p2, const Lanes& p3,
                         const Lanes& weight) {
    const Double4 t = weight.v;
    const Double4 u = 1.0 - t;
    const Double4 t2 = t * t;
    const Double4 t3 = t2 * t;
    const Double4 w0 = u * u * u;
    const Double4 w1 = (3.0 * t3 - 6.0 * t2) + 4.0;
    const Double4 w2 = ((3.0 * t2 - 3.0 * t3) + 3.0 * t) + 1.0;
    const Double4 w3 = t3;
    return Lanes{(((w1 * p1.v + w0 * p0.v) + w2 * p2.v) + w3 * p3.v) * 0.2};
}

SKYFORK_LANE Lanes Smoothstep(const Lanes& f) {
    const Double4 f2 = f.v * f.v;
    const Lanes s{(3.0 - 2.0 * f.v) * f2};
    const Lanes zero{Double4{0.0, 0.0, 0.0, 0.0}};
    const Lanes one{Double4{1.0, 1.0, 1.0, 1.0}};
    return Select(f.v < 0.0, zero, Select(f.v > 1.0, one, s));
}

// The lattice values V(i + di, j + dj) of every lane, for di, dj from `from`
// to `to` (within -1 .. 2): the cell index of each lane and neighbour in
// vectors, the values read one by one into place.
struct Neighbourhood {
    alignas(32) double v[4][4][kOctaveLanes];  // [dj + 1][di + 1][lane]

    SKYFORK_LANE Neighbourhood(const NoiseField& field, const Int4& i, const Int4& j, int32_t from,
                               int32_t to) {
        for (int32_t dj = from; dj <= to; ++dj) {
            const Int4 jj = j + dj;
            for (int32_t di = from; di <= to; ++di) {
                const Int4 ii = i + di;
                const Int4 row = (ii ^ (jj >> 5)) & 63;
                const Int4 column = (jj ^ (ii >> 5)) & 63;
                const Int4 cell = row * kNoiseFieldSide + column;
                double* out = v[dj + 1][di + 1];
                for (int k = 0; k < kOctaveLanes; ++k)
                    out[k] = field.cells[cell[k]];
            }
        }
    }

    SKYFORK_LANE Lanes At(int32_t di, int32_t dj) const {
        Lanes r;
        __builtin_memcpy(&r.v, v[dj + 1][di + 1], sizeof r.v);
        return r;
    }
};

SKYFORK_LANE Lanes Bilinear(const Neighbourhood& n, const Lanes& wx, const Lanes& wy) {
    const Double4 v00 = n.At(0, 0).v;
    const Double4 v10 = n.At(1, 0).v;
    const Double4 v01 = n.At(0, 1).v;
    const Double4 v11 = n.At(1, 1).v;
    return Lanes{(wx.v * v10 + (1.0 - wx.v) * v00) * (1.0 - wy.v) + (wx.v * v11 + (1.0 - wx.v) * v01) * wy.v};
}

SKYFORK_LANE Lanes Spline(const Neighbourhood& n, const Lanes& fx, const Lanes& fy) {
    Lanes rows[4];
    for (int r = 0; r < 4; ++r)
        rows[r] = Blend(n.At(-1, r - 1), n.At(0, r - 1), n.At(1, r - 1), n.At(2, r - 1), fx);
    return Blend(rows[0], rows[1], rows[2], rows[3], fy);
}

double SampleOne(Sampler sampler, const NoiseField& field, double x, double y) {
    switch (sampler) {
        case Sampler::Linear:
            return SampleLinear(field, x, y);
        case Sampler::SemiLinear:
            return SampleSemiLinear(field, x, y);
        case Sampler::Spline:
            break;
    }
    return SampleSpline(field, x, y);
}

}  // namespace

// AVX2 where the processor has it: the same operations, in wider registers
// (chosen once, when the library is loaded).
#if SKYFORK_SIMD && defined(__x86_64__)
#define SKYFORK_OCTAVE_SETS __attribute__((target_clones("avx2", "default")))
#else
#define SKYFORK_OCTAVE_SETS
#endif

SKYFORK_OCTAVE_SETS void SampleOctaves(Sampler sampler, const NoiseField& field, const double* x,
                                       const double* y, double* samples) {
    Lanes wx;
    Lanes wy;
    const Lanes vx{Double4{x[0], x[1], x[2], x[3]}};
    const Lanes vy{Double4{y[0], y[1], y[2], y[3]}};
    if (!Wrap(vx, &wx) || !Wrap(vy, &wy)) {
        for (int k = 0; k < kOctaveLanes; ++k)
            samples[k] = SampleOne(sampler, field, x[k], y[k]);
        return;
    }
    // The wrapped coordinates lie in [0, 65536]: truncation is the floor.
    const Int4 i = __builtin_convertvector(wx.v, Int4);
    const Int4 j = __builtin_convertvector(wy.v, Int4);
    const Lanes fx{wx.v - __builtin_convertvector(i, Double4)};
    const Lanes fy{wy.v - __builtin_convertvector(j, Double4)};
    Lanes s;
    switch (sampler) {
        case Sampler::Linear:
            s = Bilinear(Neighbourhood(field, i, j, 0, 1), fx, fy);
            break;
        case Sampler::SemiLinear:
            s = Bilinear(Neighbourhood(field, i, j, 0, 1), Smoothstep(fx), Smoothstep(fy));
            break;
        case Sampler::Spline:
        default:
            s = Spline(Neighbourhood(field, i, j, -1, 2), fx, fy);
            break;
    }
    for (int k = 0; k < kOctaveLanes; ++k)
        samples[k] = s.v[k];
}

}  // namespace skyfork
