// Value noise over the field: coordinate wrap, lattice hashing, the three
// samplers' identities and period, the fractal sum and the displacement.
#include "noise/turbulence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "base/bolt_settings.h"

namespace skyfork {
namespace {

// Each call passes SeedNoiseField the same arguments, so two settings that differ only in
// fractalType can be compared for exact equality. The scale 0.003f is repeated as a literal in the
// tests that recompute the octave sum by hand; change it here and those must follow.
std::unique_ptr<BoltSettings> SeededSettings(int32_t fractalType, int32_t octaves) {
    auto settings = std::make_unique<BoltSettings>();
    settings->noiseScale = 0.003f;
    settings->fractalType = fractalType;
    settings->octaves = octaves;
    SeedNoiseField(settings->noise, 0x30000u, 0x10000u, 0.5);
    return settings;
}

// cells[k] = k, so a lattice read reveals the cell index it picked.
std::unique_ptr<NoiseField> IndexField() {
    auto field = std::make_unique<NoiseField>();
    for (int k = 0; k < kNoiseFieldCells; ++k) {
        field->cells[k] = k;
    }
    return field;
}

using Sampler = double (*)(const NoiseField&, double, double);
struct NamedSampler {
    const char* name;
    Sampler sample;
};
// The table holds the samplers in the order of fractalType values 1, 2 and 4. Tests that need the
// type derive it from the function pointer, so a sampler added here would be taken for type 4
// until that mapping is extended.
const NamedSampler kSamplers[] = {
    {"linear", SampleLinear}, {"semi linear", SampleSemiLinear}, {"spline", SampleSpline}};

TEST(WrapCoordinateTest, Table) {
    struct Row {
        double v;
        double expected;
    };
    // The results are compared exactly, which works because the wrap is a shift by whole multiples
    // of 65536: -65537 + 2 * 65536 = 65535. Negative input therefore wraps upward and is not
    // mirrored around zero.
    const Row rows[] = {
        {0.0, 0.0},
        {1.5, 1.5},
        {65535.75, 65535.75},
        {65536.0, 0.0},
        {65537.5, 1.5},
        {131072.25, 0.25},
        {-1.0, 65535.0},
        {-65536.0, 0.0},
        {-65537.0, 65535.0},
        {-0.5, 65535.5},
        // So close to zero that v + 65536 rounds to 65536: the one value that
        // reaches the top of the range.
        {-1e-12, 65536.0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(WrapCoordinate(row.v), row.expected) << "v " << row.v;
    }
}

TEST(WrapCoordinateTest, BeyondTheTruncationRangeStaysInRange) {
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {1.5e14, -1.5e14, 1e300, -1e300, inf, -inf, std::nan("")};
    // NaN fails every ordered comparison, so the two bounds also demand that NaN and the
    // infinities come back as ordinary numbers. The upper bound is inclusive because tiny negative
    // input reaches 65536 itself.
    for (const double v : values) {
        const double w = WrapCoordinate(v);
        EXPECT_GE(w, 0.0) << "v " << v;
        EXPECT_LE(w, 65536.0) << "v " << v;
    }
    // A whole multiple of the period just past the limit still wraps to 0.
    EXPECT_EQ(WrapCoordinate(65536.0 * 4294967296.0), 0.0);
}

TEST(LatticeValueTest, CellIndexTable) {
    const auto field = IndexField();
    struct Row {
        int32_t i;
        int32_t j;
        int expectedCell;  // row * 64 + column
    };
    // The expected cells fit row = (i ^ (j >> 5)) & 63 and column = (j ^ (i >> 5)) & 63. For (63,
    // 63) both shifts give 1, so row and column are 63 ^ 1 = 62; for (64, 0) the row masks to 0
    // and the column is 64 >> 5 = 2.
    const Row rows[] = {
        {0, 0, 0},
        {1, 0, 64},
        {0, 1, 1},
        {31, 31, 31 * 64 + 31},
        {63, 63, 62 * 64 + 62},  // each coordinate's bit 5 flips the other's bit 0
        {64, 0, 0 * 64 + 2},     // i's bit 6 flips the column's bit 1
        {32, 0, 32 * 64 + 1},    // i's bit 5 flips the column
        {0, 32, 1 * 64 + 32},    // j's bit 5 flips the row
        {-1, 0, 63 * 64 + 63},   // arithmetic shift: -1 >> 5 is -1
        {0, -1, 63 * 64 + 63},
        {2048, 0, 0},  // bits 5 to 10 repeat every 2048
        {2048 + 5, 2048 + 7, 5 * 64 + 7},
        {65536, 65536, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(LatticeValue(*field, row.i, row.j), row.expectedCell)
            << "(" << row.i << ", " << row.j << ")";
    }
}

// At an integer point both fractions are 0, and the smoothing curve maps 0 to 0, so the corner at
// (i, j) has weight 1 and the other three 0. That is why the comparison can be exact. At 65535 the
// neighbour index is 65536, which must be readable even though its weight is 0.
TEST(SamplerTest, LinearAndSemiLinearAtIntegerPointsReturnTheLatticeValue) {
    const auto settings = SeededSettings(1, 6);
    const NoiseField& field = settings->noise;
    for (const int32_t i : {0, 1, 31, 32, 100, 2047, 65535}) {
        for (const int32_t j : {0, 5, 64, 1000, 65535}) {
            const double lattice = LatticeValue(field, i, j);
            EXPECT_EQ(SampleLinear(field, i, j), lattice) << "(" << i << ", " << j << ")";
            EXPECT_EQ(SampleSemiLinear(field, i, j), lattice) << "(" << i << ", " << j << ")";
        }
    }
}

TEST(SamplerTest, SplineAtAnIntegerPointWeightsItsNeighbours141) {
    const auto settings = SeededSettings(4, 6);
    const NoiseField& field = settings->noise;
    // The nine products of these weights total 36, and the factor 0.04 makes that 1.44, so the
    // spline does not average its neighbours: a constant field would come out 1.44 times as large.
    constexpr double weight[3] = {1.0, 4.0, 1.0};
    for (const int32_t i : {0, 1, 40, 2047}) {
        for (const int32_t j : {0, 3, 33, 65535}) {
            double sum = 0.0;
            for (int dj = -1; dj <= 1; ++dj) {
                for (int di = -1; di <= 1; ++di) {
                    // With i or j at 0 this reads index -1, and with j at 65535 it reads 65536, so
                    // the sampler has to agree with LatticeValue on both sides of the wrap.
                    sum += weight[di + 1] * weight[dj + 1] * LatticeValue(field, i + di, j + dj);
                }
            }
            // A tolerance is used because the sampler may add and scale the nine terms in another
            // order, which rounds differently.
            EXPECT_NEAR(SampleSpline(field, i, j), 0.04 * sum, 1e-12) << "(" << i << ", " << j << ")";
        }
    }
}

TEST(SamplerTest, LinearInterpolatesBetweenCorners) {
    const auto field = IndexField();
    // Cells (i, j) = (2, 3) and its neighbours: 2*64+3, 3*64+3, 2*64+4, 3*64+4.
    const double v00 = 131, v10 = 195, v01 = 132, v11 = 196;
    // Unequal fractions expose swapped axes, since a step in i changes the value by 64 and a step
    // in j by 1. Here the result is 131 + 0.25 * 64 + 0.75 = 147.75; with the fractions exchanged
    // it would be 179.25.
    const double fx = 0.25, fy = 0.75;
    const double expected = (fx * v10 + (1 - fx) * v00) * (1 - fy) + (fx * v11 + (1 - fx) * v01) * fy;
    EXPECT_EQ(SampleLinear(*field, 2.25, 3.75), expected);
    // The semi-linear sampler blends the same corners after bending each fraction with 3f^2 -
    // 2f^3: 0.25 becomes 0.15625 and 0.75 becomes 0.84375, giving 131 + 10 + 0.84375 = 141.84375.
    const double sx = (3 - 2 * fx) * (fx * fx), sy = (3 - 2 * fy) * (fy * fy);
    const double smooth = (sx * v10 + (1 - sx) * v00) * (1 - sy) + (sx * v11 + (1 - sx) * v01) * sy;
    EXPECT_EQ(SampleSemiLinear(*field, 2.25, 3.75), smooth);
}

TEST(SamplerTest, PeriodOf2048AndTheWrap) {
    const auto settings = SeededSettings(1, 6);
    const NoiseField& field = settings->noise;
    // Dyadic coordinates keep the fractional parts exact under the shifts.
    const double points[][2] = {{0.5, 0.25}, {17.125, 900.75}, {2047.875, 3.5}, {1234.0625, 2040.5}};
    // The point with x = 2047.875 interpolates across the seam, between lattice columns 2047 and
    // 2048, so it checks that the neighbours repeat as well as the base cell.
    for (const NamedSampler& s : kSamplers) {
        for (const auto& p : points) {
            const double base = s.sample(field, p[0], p[1]);
            EXPECT_EQ(s.sample(field, p[0] + 2048.0, p[1]), base) << s.name << " x+2048 at " << p[0];
            EXPECT_EQ(s.sample(field, p[0], p[1] + 2048.0), base) << s.name << " y+2048 at " << p[0];
            EXPECT_EQ(s.sample(field, p[0] - 65536.0, p[1] - 65536.0), base)
                << s.name << " -65536 at " << p[0];
            EXPECT_EQ(s.sample(field, p[0] + 65536.0 * 7, p[1]), base) << s.name << " +7*65536 at " << p[0];
        }
        // A tiny negative coordinate samples like 0.
        EXPECT_EQ(s.sample(field, -1e-12, 7.5), s.sample(field, 0.0, 7.5)) << s.name;
        // Here the wrap yields 65536.0 and not 0, so the match depends on lattice index 65536
        // reading the same cell as index 0.
        EXPECT_EQ(s.sample(field, 7.5, -1e-12), s.sample(field, 7.5, 0.0)) << s.name;
    }
}

TEST(FractalNoiseTest, NoOctavesOrNoKnownTypeGivesZero) {
    struct Row {
        int32_t fractalType;
        int32_t octaves;
    };
    // Types 0, 8, 16 and -8 all have their three lowest bits clear, so none of them selects a
    // sampler. A negative octave count behaves like zero octaves.
    constexpr Row rows[] = {{1, 0}, {2, 0}, {4, 0}, {1, -3}, {0, 6}, {8, 6}, {16, 10}, {-8, 6}};
    for (const Row& row : rows) {
        const auto settings = SeededSettings(row.fractalType, row.octaves);
        EXPECT_EQ(FractalNoise(Vec2f{123.5f, 456.25f}, *settings), 0.0)
            << "type " << row.fractalType << " octaves " << row.octaves;
        // The displacement is built from differences of the fractal sum, so it must be exactly
        // zero when that sum is zero everywhere.
        const Vec2f d = NoiseDisplacement(Vec2f{10.0f, 20.0f}, 3197.3, *settings);
        EXPECT_EQ(d.x, 0.0f);
        EXPECT_EQ(d.y, 0.0f);
    }
}

TEST(FractalNoiseTest, LowestSetBitChoosesTheSampler) {
    struct Row {
        int32_t type;
        int32_t sameAs;
    };
    // For example 6 is binary 110, whose lowest set bit is 2, and 12 is 1100, which gives 4.
    // Higher bits have no effect on the result.
    constexpr Row rows[] = {{3, 1}, {5, 1}, {7, 1}, {6, 2}, {10, 2}, {12, 4}, {4 | 64, 4}};
    const Vec2f point{777.25f, -31.5f};
    for (const Row& row : rows) {
        const auto mixed = SeededSettings(row.type, 6);
        const auto plain = SeededSettings(row.sameAs, 6);
        EXPECT_EQ(FractalNoise(point, *mixed), FractalNoise(point, *plain)) << "type " << row.type;
    }
    // The three samplers really differ at this point.
    const double linear = FractalNoise(point, *SeededSettings(1, 6));
    // Without these checks the equalities above would also hold if fractalType were ignored.
    EXPECT_NE(linear, FractalNoise(point, *SeededSettings(2, 6)));
    EXPECT_NE(linear, FractalNoise(point, *SeededSettings(4, 6)));
}

TEST(FractalNoiseTest, OctaveSumFromTheSinglePrecisionScaledPoint) {
    for (const NamedSampler& s : kSamplers) {
        const int32_t type = s.sample == SampleLinear ? 1 : s.sample == SampleSemiLinear ? 2 : 4;
        const auto settings = SeededSettings(type, 3);
        const Vec2f point{1000.3f, 2500.7f};
        // The product is rounded to float before it is widened; multiplying in double would give
        // slightly different coordinates and break the exact comparison.
        double x = static_cast<double>(0.003f * point.x);
        double y = static_cast<double>(0.003f * point.y);
        double amplitude = 0.8, sum = 0.0;
        for (int o = 0; o < 3; ++o) {
            // Scale and shift come before the first sample, so even octave one is moved: x =
            // 3.0009 becomes about -11.93 and y = 7.5021 about 23.13. The amplitudes run 0.8,
            // 0.568, 0.40328.
            x = x * 1.79 - 17.3;
            y = y * 1.79 + 9.7;
            sum = sum + s.sample(settings->noise, x, y) * amplitude;
            amplitude = amplitude * 0.71;
        }
        EXPECT_EQ(FractalNoise(point, *settings), sum) << s.name;
    }
}

// The octaves taken four at a time equal the one-octave-at-a-time sum bit for
// bit: every sampler, 0 to 13 octaves (blocks full and partial), points near
// and far, negative, and beyond the wrap's truncation, where the one-point
// samplers take over.
TEST(FractalNoiseTest, OctavesSideBySideEqualTheOctaveLoop) {
    // The fixed seed repeats the same points on every run. One generator feeds all the loops, so
    // changing the trial count or a draw changes the points that follow.
    std::mt19937 random(1234u);
    std::uniform_real_distribution<float> near(-3000.0f, 3000.0f);
    std::uniform_real_distribution<float> far(-1.0e30f, 1.0e30f);
    const float inf = std::numeric_limits<float>::infinity();
    for (const NamedSampler& s : kSamplers) {
        const int32_t type = s.sample == SampleLinear ? 1 : s.sample == SampleSemiLinear ? 2 : 4;
        for (int32_t octaves = 0; octaves <= 13; ++octaves) {
            const auto settings = SeededSettings(type, octaves);
            for (int trial = 0; trial < 400; ++trial) {
                // Of every ten trials, one is far out on both axes and one has x up to about 3e10,
                // which wraps many periods while y stays near. Trial 2 alone has an infinite x;
                // the rest are ordinary points.
                const Vec2f point = trial % 10 == 0   ? Vec2f{far(random), far(random)}
                                    : trial % 10 == 1 ? Vec2f{near(random) * 1.0e7f, near(random)}
                                    : trial == 2      ? Vec2f{inf, near(random)}
                                                      : Vec2f{near(random), near(random)};
                double x = static_cast<double>(0.003f * point.x);
                double y = static_cast<double>(0.003f * point.y);
                double amplitude = 0.8, sum = 0.0;
                for (int o = 0; o < octaves; ++o) {
                    x = x * 1.79 - 17.3;
                    y = y * 1.79 + 9.7;
                    sum = sum + s.sample(settings->noise, x, y) * amplitude;
                    amplitude = amplitude * 0.71;
                }
                const double got = FractalNoise(point, *settings);
                // Comparing bytes is stricter than ==, as it tells -0.0 from 0.0, so zero octaves
                // must yield positive zero. ASSERT leaves the test at the first mismatch instead
                // of reporting thousands.
                ASSERT_EQ(std::memcmp(&got, &sum, sizeof sum), 0)
                    << s.name << ", " << octaves << " octaves at " << point.x << ", " << point.y << ": "
                    << got << " instead of " << sum;
            }
        }
    }
}

TEST(NoiseDisplacementTest, ForwardDifferencesAtTheOffsetPoint) {
    const auto settings = SeededSettings(1, 6);
    const Vec2f point{321.7f, 88.1f};
    const double offset = 3197.3;
    // The offset is added to x but subtracted from y, in double, and then rounded to float: the
    // point lands near (3519.0, -3109.2). The half-unit steps below start from these rounded
    // values, not from the original sum.
    const float px = static_cast<float>(static_cast<double>(point.x) + offset);
    const float py = static_cast<float>(static_cast<double>(point.y) - offset);
    const double a = FractalNoise(Vec2f{px, py}, *settings);
    const double b = FractalNoise(Vec2f{static_cast<float>(static_cast<double>(px) + 0.5), py}, *settings);
    const double c = FractalNoise(Vec2f{px, static_cast<float>(static_cast<double>(py) + 0.5)}, *settings);
    const Vec2f d = NoiseDisplacement(point, offset, *settings);
    // The differences are not divided by the 0.5 step, so the displacement is half of what a slope
    // per unit would be.
    EXPECT_EQ(d.x, static_cast<float>(b - a));
    EXPECT_EQ(d.y, static_cast<float>(c - a));
    // A zero displacement would satisfy the equalities above if the noise were flat here, so at
    // least one component has to move.
    EXPECT_TRUE(d.x != 0.0f || d.y != 0.0f);

    // The same input must give the same result a second time, so no state may carry over between
    // calls; a different offset must read another part of the noise.
    const Vec2f again = NoiseDisplacement(point, offset, *settings);
    EXPECT_EQ(again.x, d.x);
    EXPECT_EQ(again.y, d.y);
    const Vec2f other = NoiseDisplacement(point, 1000.0, *settings);
    EXPECT_TRUE(other.x != d.x || other.y != d.y);
}

}  // namespace
}  // namespace skyfork
