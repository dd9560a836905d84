// The seeded noise field: generator start states and first outputs, the
// cells at conductivity state 0, determinism, continuity in the state and the
// wrap of the time words.
#include "noise/noise_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace skyfork {
namespace {

constexpr uint32_t kStep = 0x10000u;

// Heap copies keep 32 KiB fields off the test's stack.
std::unique_ptr<NoiseField> Seeded(uint32_t baseWord, double fraction) {
    auto field = std::make_unique<NoiseField>();
    SeedNoiseField(*field, baseWord, kStep, fraction);
    return field;
}

TEST(NoiseRandomTest, StartStatesAndFirstOutputsAtConductivityStateZero) {
    struct Row {
        uint32_t timeWord;
        uint32_t startState;
        uint32_t firstR;
    };
    // Times n - 2 .. n + 3 for n = 1.
    constexpr Row rows[] = {
        {0xFFFF0000u, 0x6A261C8Au, 27560}, {0x00000000u, 0xC21F1C8Au, 16045},
        {0x00010000u, 0x1A181C8Au, 4530},  {0x00020000u, 0x72111C8Au, 25783},
        {0x00030000u, 0xCA0A1C8Au, 14268}, {0x00040000u, 0x22031C8Au, 2753},
    };
    for (const Row& row : rows) {
        NoiseRandom generator = TimeGenerator(row.timeWord);
        EXPECT_EQ(generator.state, row.startState) << std::hex << "time word 0x" << row.timeWord;
        EXPECT_EQ(NextRandom(generator), row.firstR) << std::hex << "time word 0x" << row.timeWord;
    }
    NoiseRandom phase{kPhaseSeed};
    EXPECT_EQ(kPhaseSeed, 0x00BC8CB5u);
    const uint32_t r = NextRandom(phase);
    EXPECT_EQ(r, 3109u);
    EXPECT_EQ(ControlValue(r), -0.81024169921875);
}

TEST(NoiseRandomTest, StepIsTheLinearCongruenceAndYieldsBits16To30) {
    NoiseRandom generator{0xFFFFFFFFu};
    const uint32_t expectedState = 0xFFFFFFFFu * 1103515245u + 12345u;
    EXPECT_EQ(NextRandom(generator), (expectedState >> 16) & 0x7FFFu);
    EXPECT_EQ(generator.state, expectedState);
}

TEST(NoiseRandomTest, ControlValueRange) {
    EXPECT_EQ(ControlValue(0), -1.0);
    EXPECT_EQ(ControlValue(16384), 0.0);
    EXPECT_EQ(ControlValue(32767), 0.99993896484375);
}

TEST(BSplineBlendTest, WeightsAndFactor) {
    struct Row {
        const char* name;
        double p[4];
        double t;
        double expected;
    };
    const Row rows[] = {
        {"equal inputs scale by 1.2", {0.5, 0.5, 0.5, 0.5}, 0.3, 0.6},
        {"t 0 weights 1 4 1 0", {1.0, 10.0, 100.0, 1000.0}, 0.0, 0.2 * (1.0 + 40.0 + 100.0)},
        {"t 1 weights 0 1 4 1", {1.0, 10.0, 100.0, 1000.0}, 1.0, 0.2 * (10.0 + 400.0 + 1000.0)},
        {"t 0.5", {1.0, 0.0, 0.0, 0.0}, 0.5, 0.2 * 0.125},
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(BSplineBlend(row.p[0], row.p[1], row.p[2], row.p[3], row.t), row.expected, 1e-12)
            << row.name;
    }
}

TEST(BSplineBlendTest, EvaluationOrderIsTermByTerm) {
    // Each row's inputs were picked so that summing the four terms pairwise,
    // or in the order p0, p2, p1, p3, gives other bits than the blend's own
    // order (((w1*p1 + w0*p0) + w2*p2) + w3*p3) * 0.2.
    struct Row {
        double p0, p1, p2, p3, t, blended, pairwise, otherOrder;
    };
    const Row rows[] = {
        {-0x1.6cab0fb8ef5a2p-1, 0x1.fdd454e457dep-4, 0x1.84358220a86b8p-3, -0x1.34ffe606059bep-2,
         0x1.5528763b2f6fep-5, 0x1.12cb48a719ef4p-6, 0x1.12cb48a719ef5p-6, 0x1.12cb48a719ef6p-6},
        {-0x1.e27ef13498603p-1, 0x1.bdbe2bc749c3p-2, -0x1.a7a002b28a29bp-1, -0x1.c03db37a6d07ap-2,
         0x1.29afa40281bfap-4, -0x1.1e6e13b22de1bp-7, -0x1.1e6e13b22de27p-7, -0x1.1e6e13b22de0ep-7},
    };
    for (const Row& row : rows) {
        const double got = BSplineBlend(row.p0, row.p1, row.p2, row.p3, row.t);
        EXPECT_EQ(got, row.blended) << "t = " << row.t;
        EXPECT_NE(got, row.pairwise);
        EXPECT_NE(got, row.otherOrder);
    }
}

TEST(SeedNoiseFieldTest, FirstFourCellsAtConductivityStateZero) {
    // State 0: s = 1, n = 1, base word 0x10000, fraction 0.
    const auto field = Seeded(0x10000u, 0.0);
    const double expected[] = {-0.182135, -0.393310, 0.076025, 0.571221};
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(field->cells[c], expected[c], 5e-7) << "cell " << c;
    }
    // Cell 0 from the first outputs: t = j = -0.81... lies in the lower window.
    auto a = [](uint32_t r) { return ControlValue(r); };
    EXPECT_EQ(field->cells[0], BSplineBlend(a(27560), a(16045), a(4530), a(25783), -0.81024169921875 + 1.0));
}

TEST(SeedNoiseFieldTest, EqualSeedingIsBitIdentical) {
    struct Row {
        uint32_t base;
        double fraction;
    };
    constexpr Row rows[] = {{0x10000u, 0.0}, {0x30000u, 0.5}, {0x80000000u, 0.999}, {0u, 0.25}};
    for (const Row& row : rows) {
        const auto first = Seeded(row.base, row.fraction);
        const auto second = Seeded(row.base, row.fraction);
        EXPECT_EQ(std::memcmp(first.get(), second.get(), sizeof(NoiseField)), 0)
            << std::hex << "base 0x" << row.base << " fraction " << row.fraction;
    }
}

TEST(SeedNoiseFieldTest, EveryCellIsOverwritten) {
    auto field = std::make_unique<NoiseField>();
    for (double& cell : field->cells) {
        cell = 99.0;
    }
    SeedNoiseField(*field, 0x10000u, kStep, 0.0);
    for (int c = 0; c < kNoiseFieldCells; ++c) {
        ASSERT_LT(std::fabs(field->cells[c]), 1.2) << "cell " << c;
    }
}

TEST(SeedNoiseFieldTest, ContinuousAcrossAnIntegerState) {
    // Base words of the integer part n; the last rows wrap modulo 2^32, the
    // largest conductivity state (32767) gives n = 32768 and base 0x80000000.
    constexpr uint32_t integerWords[] = {0x00010000u, 0x00020000u, 0x00650000u,
                                         0x80000000u, 0xFFFF0000u, 0x00000000u};
    for (const uint32_t word : integerWords) {
        const auto below = Seeded(word - kStep, 0.9999999);
        const auto above = Seeded(word, 0.0);
        double largest = 0.0;
        for (int c = 0; c < kNoiseFieldCells; ++c) {
            largest = std::max(largest, std::fabs(below->cells[c] - above->cells[c]));
        }
        EXPECT_LT(largest, 1e-6) << std::hex << "integer word 0x" << word;
    }
}

TEST(SeedNoiseFieldTest, ChangesWithTheState) {
    // Continuity must not come from a field that ignores its arguments.
    const auto a = Seeded(0x10000u, 0.0);
    const auto b = Seeded(0x10000u, 0.5);
    const auto c = Seeded(0x20000u, 0.0);
    int differentB = 0, differentC = 0;
    for (int i = 0; i < kNoiseFieldCells; ++i) {
        differentB += a->cells[i] != b->cells[i];
        differentC += a->cells[i] != c->cells[i];
    }
    EXPECT_GT(differentB, kNoiseFieldCells / 2);
    EXPECT_GT(differentC, kNoiseFieldCells / 2);
}

// The control values and phase of one cell, read straight from fresh generators.
struct CellInputs {
    double phase;
    double a[6];  // times n - 2 .. n + 3
};

CellInputs InputsOf(int cell, uint32_t baseWord) {
    CellInputs in{};
    NoiseRandom phase{kPhaseSeed};
    NoiseRandom time[6];
    for (int k = 0; k < 6; ++k) {
        time[k] = TimeGenerator(baseWord + static_cast<uint32_t>(k - 2) * kStep);
    }
    for (int c = 0; c <= cell; ++c) {
        in.phase = ControlValue(NextRandom(phase));
        for (int k = 0; k < 6; ++k) {
            in.a[k] = ControlValue(NextRandom(time[k]));
        }
    }
    return in;
}

TEST(SeedNoiseFieldTest, WindowBoundariesUseTheMiddleWindow) {
    constexpr uint32_t base = 0x50000u;
    // Find a cell of positive phase (for t = 1) and one of negative phase (t = 0).
    int positive = -1, negative = -1;
    for (int c = 0; c < 64 && (positive < 0 || negative < 0); ++c) {
        const double phase = InputsOf(c, base).phase;
        if (phase > 0.0 && positive < 0) positive = c;
        if (phase < 0.0 && negative < 0) negative = c;
    }
    ASSERT_GE(positive, 0);
    ASSERT_GE(negative, 0);

    const CellInputs up = InputsOf(positive, base);
    const auto atOne = Seeded(base, 1.0 - up.phase);  // t = phase + fraction = 1 exactly
    EXPECT_EQ(atOne->cells[positive], BSplineBlend(up.a[1], up.a[2], up.a[3], up.a[4], 1.0));

    const CellInputs down = InputsOf(negative, base);
    const auto atZero = Seeded(base, -down.phase);  // t = 0 exactly
    EXPECT_EQ(atZero->cells[negative], BSplineBlend(down.a[1], down.a[2], down.a[3], down.a[4], 0.0));
}

TEST(SeedNoiseFieldTest, LargestStateWrapsItsTimeWords) {
    // n = 32768: base 0x80000000, time words 0x7FFE0000 .. 0x80030000; and the
    // base 0xFFFF0000 whose upper time words wrap through zero.
    constexpr uint32_t bases[] = {0x80000000u, 0xFFFF0000u};
    for (const uint32_t base : bases) {
        const auto field = Seeded(base, 0.75);
        for (int c : {0, 1, 2047, 4095}) {
            const CellInputs in = InputsOf(c, base);
            const double t = in.phase + 0.75;
            double expected;
            if (t < 0.0) {
                expected = BSplineBlend(in.a[0], in.a[1], in.a[2], in.a[3], t + 1.0);
            } else if (t > 1.0) {
                expected = BSplineBlend(in.a[2], in.a[3], in.a[4], in.a[5], t - 1.0);
            } else {
                expected = BSplineBlend(in.a[1], in.a[2], in.a[3], in.a[4], t);
            }
            EXPECT_EQ(field->cells[c], expected)
                << std::hex << "base 0x" << base << std::dec << " cell " << c;
        }
    }
}

}  // namespace
}  // namespace skyfork
