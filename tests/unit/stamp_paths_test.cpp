// Every kernel path this processor offers against the literal scalar kernels,
// bit for bit: millions of random stamps (centres, radii, peaks, colours,
// grounds, clipping at every edge, padded and bottom-up rows), the blend over
// every source alpha, destination alpha and destination channel, and the runs
// of columns the vector paths visit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kernel_reference.h"
#include "stamp/blend.h"
#include "stamp/stamp_geometry.h"
#include "stamp/stamp_kernels.h"
#include "stamp/stamps.h"

// The vector kernel's blend of each instruction set, compiled here from the
// kernel's own source exactly as the effect compiles it.
#if SKYFORK_SIMD
#include "stamp/lanes_portable.h"
#define SKYFORK_LANES
#define SKYFORK_LANES_INLINE SKYFORK_PORTABLE_FN
namespace skyfork::blend_portable {
using namespace lanes_portable;
#include "stamp/stamp_kernel.inc"
// after the kernel, whose blend it runs
#include "blend_run.inc"
}  // namespace skyfork::blend_portable
#undef SKYFORK_LANES
#undef SKYFORK_LANES_INLINE
#if defined(__x86_64__) || defined(__i386__)
#include "stamp/lanes_avx2.h"
#include "stamp/lanes_avx512.h"
#include "stamp/lanes_sse2.h"
#define SKYFORK_LANES __attribute__((target("sse2")))
#define SKYFORK_LANES_INLINE SKYFORK_SSE2_FN
namespace skyfork::blend_sse2 {
using namespace lanes_sse2;
#include "stamp/stamp_kernel.inc"
// after the kernel, whose blend it runs
#include "blend_run.inc"
}  // namespace skyfork::blend_sse2
#undef SKYFORK_LANES
#undef SKYFORK_LANES_INLINE
#define SKYFORK_LANES __attribute__((target("avx2")))
#define SKYFORK_LANES_INLINE SKYFORK_AVX2_FN
namespace skyfork::blend_avx2 {
using namespace lanes_avx2;
#include "stamp/stamp_kernel.inc"
// after the kernel, whose blend it runs
#include "blend_run.inc"
}  // namespace skyfork::blend_avx2
#undef SKYFORK_LANES
#undef SKYFORK_LANES_INLINE
#define SKYFORK_LANES __attribute__((target(SKYFORK_AVX512_TARGET)))
#define SKYFORK_LANES_INLINE SKYFORK_AVX512_FN
namespace skyfork::blend_avx512 {
using namespace lanes_avx512;
#include "stamp/stamp_kernel.inc"
// after the kernel, whose blend it runs
#include "blend_run.inc"
}  // namespace skyfork::blend_avx512
#undef SKYFORK_LANES
#undef SKYFORK_LANES_INLINE
#endif
#endif

namespace skyfork {
namespace {

using BlendRunFunction = void (*)(HxPixel color, const uint8_t* alpha, uint8_t* pixels, int32_t count);

// The literal blend, pixel by pixel.
void LiteralBlendRun(HxPixel color, const uint8_t* alpha, uint8_t* pixels, int32_t count) {
    for (int32_t i = 0; i < count; ++i, pixels += 4) {
        HxPixel source = color;
        source.alpha = alpha[i];
        HxPixel destination;
        std::memcpy(&destination, pixels, sizeof destination);
        const HxPixel result = BlendPixel(source, destination);
        std::memcpy(pixels, &result, sizeof result);
    }
}

struct BlendPath {
    const char* name;
    BlendRunFunction run;
};

std::vector<BlendPath> FastBlends() {
    std::vector<BlendPath> blends;
#if SKYFORK_SIMD
    blends.push_back({"portable", blend_portable::BlendRun});
#if defined(__x86_64__) || defined(__i386__)
    if (StampPathAvailable(StampPath::Sse2)) blends.push_back({"sse2", blend_sse2::BlendRun});
    if (StampPathAvailable(StampPath::Avx2)) blends.push_back({"avx2", blend_avx2::BlendRun});
    if (StampPathAvailable(StampPath::Avx512)) blends.push_back({"avx512", blend_avx512::BlendRun});
#endif
#endif
    return blends;
}

using reference::TestImage;

std::vector<StampKernels> FastPaths() {
    std::vector<StampKernels> paths;
    for (const StampPath path : {StampPath::Portable, StampPath::Sse2, StampPath::Avx2, StampPath::Avx512}) {
        if (StampPathAvailable(path)) paths.push_back(KernelsFor(path));
    }
    return paths;
}

const StampKernels kScalar = KernelsFor(StampPath::Scalar);

TEST(StampPathTest, TheDispatchUsesTheBestPathAndEveryPathIsNamed) {
    EXPECT_TRUE(StampPathAvailable(StampPath::Scalar));
    EXPECT_TRUE(StampPathAvailable(BestStampPath()));
#if SKYFORK_SIMD
    EXPECT_TRUE(StampPathAvailable(StampPath::Portable));
    EXPECT_NE(BestStampPath(), StampPath::Scalar);
#if defined(__x86_64__)
    EXPECT_TRUE(StampPathAvailable(StampPath::Sse2));  // the x86-64 baseline
#endif
#else
    // A build without vector kernels runs the literal ones and offers no other.
    EXPECT_EQ(BestStampPath(), StampPath::Scalar);
#endif
    for (const StampPath path :
         {StampPath::Scalar, StampPath::Portable, StampPath::Sse2, StampPath::Avx2, StampPath::Avx512}) {
        const StampKernels k = KernelsFor(path);
        // A path this processor cannot run falls back to the literal kernels.
        EXPECT_EQ(k.path, StampPathAvailable(path) ? path : StampPath::Scalar);
        EXPECT_NE(k.core, nullptr);
        EXPECT_NE(k.glow, nullptr);
    }
}

// Grounds that lead the vector blend down each of its ways: random bytes,
// all opaque, all transparent, and a patchwork of the three.
enum class Ground { Random, Opaque, Transparent, Patchwork };

void FillGround(TestImage& image, Ground ground, std::mt19937& random) {
    std::uniform_int_distribution<int> byte(0, 255);
    for (uint8_t& b : image.bytes)
        b = static_cast<uint8_t>(byte(random));
    const RasterView view = image.View();
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            HxPixel* p = reference::PixelAt(view, x, y);
            Ground g = ground;
            if (ground == Ground::Patchwork) g = static_cast<Ground>(((x / 5) + (y / 3) * 2) % 3);
            if (g == Ground::Opaque) p->alpha = 255;
            if (g == Ground::Transparent) p->alpha = 0;
        }
    }
}

struct Stamp {
    float x, y, r, p;
};

// Empty when both images hold the same bytes, padding included; else the
// first byte that differs.
std::string Difference(const TestImage& got, const TestImage& want) {
    if (got.bytes == want.bytes) return {};
    for (size_t i = 0; i < got.bytes.size(); ++i) {
        if (got.bytes[i] != want.bytes[i]) {
            const size_t row = i / static_cast<size_t>(want.stride);
            const size_t column = i % static_cast<size_t>(want.stride);
            return "storage row " + std::to_string(row) + " byte " + std::to_string(column) + ": " +
                   std::to_string(got.bytes[i]) + " instead of " + std::to_string(want.bytes[i]);
        }
    }
    return "different sizes";
}

std::string Describe(const char* shape, const Stamp& s, const TestImage& image) {
    char text[200];
    std::snprintf(text, sizeof text, "%s x %.9g y %.9g r %.9g p %.9g on %dx%d", shape, s.x, s.y, s.r, s.p,
                  image.width, image.height);
    return text;
}

// Radii mostly small (many stamps), now and then wide; peaks mostly on the
// painter's 0..255 scale, now and then beyond it or negative; centres
// anywhere from well left of or above the image to well right of or below
// it, whole-numbered or on half pixels now and then.
Stamp RandomStamp(std::mt19937& random, int32_t width, int32_t height) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> kind(0, 99);
    Stamp s{};
    const int radiusKind = kind(random);
    s.r = radiusKind < 5    ? -2.0f + unit(random) * 2.0f
          : radiusKind < 20 ? unit(random) * 1.5f
          : radiusKind < 95 ? unit(random) * 12.0f
                            : unit(random) * 60.0f;
    const int peakKind = kind(random);
    s.p = peakKind < 90   ? unit(random) * 255.0f
          : peakKind < 95 ? unit(random) * 1.0e6f
                          : -unit(random) * 300.0f;
    const float reach = s.r + 4.0f;
    s.x = -reach + unit(random) * (static_cast<float>(width) + 2.0f * reach);
    s.y = -reach + unit(random) * (static_cast<float>(height) + 2.0f * reach);
    const int place = kind(random);
    if (place < 10) {
        s.x = std::round(s.x);
        s.y = std::round(s.y);
    } else if (place < 15) {
        s.x = std::round(s.x) + 0.5f;
    }
    return s;
}

TEST(StampPathTest, MillionsOfRandomStampsEqualTheScalarKernels) {
    const std::vector<StampKernels> paths = FastPaths();
    if (paths.empty()) GTEST_SKIP() << "no vector path in this build";
    std::mt19937 random(90210u);
    std::uniform_int_distribution<int> byte(0, 255);
    constexpr int kImages = 125000;
    constexpr int kStampsPerImage = 8;
    for (int trial = 0; trial < kImages; ++trial) {
        // Widths below, at and above both lane counts; padded and bottom-up rows.
        const int32_t width = 1 + trial % 41;
        const int32_t height = 1 + (trial / 41) % 23;
        TestImage literal(width, height, (trial % 3) * 4, trial % 5 == 1);
        FillGround(literal, static_cast<Ground>(trial % 4), random);
        std::vector<TestImage> fast(paths.size(), literal);
        const HxPixel color{static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random)),
                            static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random))};
        const bool glow = trial % 2 == 0;
        for (int n = 0; n < kStampsPerImage; ++n) {
            const Stamp s = RandomStamp(random, width, height);
            (glow ? kScalar.glow : kScalar.core)(literal.View(), s.x, s.y, s.r, s.p, color);
            for (size_t k = 0; k < paths.size(); ++k) {
                (glow ? paths[k].glow : paths[k].core)(fast[k].View(), s.x, s.y, s.r, s.p, color);
                ASSERT_EQ(Difference(fast[k], literal), "")
                    << paths[k].name << ", trial " << trial << ", stamp " << n << ": "
                    << Describe(glow ? "glow" : "core", s, literal);
            }
        }
    }
}

TEST(StampPathTest, WideAndWholeImageStampsEqualTheScalarKernels) {
    const std::vector<StampKernels> paths = FastPaths();
    if (paths.empty()) GTEST_SKIP() << "no vector path in this build";
    std::mt19937 random(4242u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int trial = 0; trial < 60; ++trial) {
        const int32_t width = 97 + trial * 3;
        const int32_t height = 61 + trial;
        TestImage literal(width, height, trial % 2 == 0 ? 0 : 12, trial % 3 == 0);
        FillGround(literal, static_cast<Ground>(trial % 4), random);
        std::vector<TestImage> fast(paths.size(), literal);
        const HxPixel color{0, static_cast<uint8_t>(trial * 37), static_cast<uint8_t>(255 - trial), 200};
        for (int n = 0; n < 12; ++n) {
            const float r = n == 0 ? 1.0e4f : 20.0f + unit(random) * 200.0f;
            const float x = -50.0f + unit(random) * (width + 100.0f);
            const float y = -50.0f + unit(random) * (height + 100.0f);
            const float p = unit(random) * 255.0f;
            const bool glow = n % 3 != 0;
            (glow ? kScalar.glow : kScalar.core)(literal.View(), x, y, r, p, color);
            for (size_t k = 0; k < paths.size(); ++k) {
                (glow ? paths[k].glow : paths[k].core)(fast[k].View(), x, y, r, p, color);
                ASSERT_EQ(Difference(fast[k], literal), "")
                    << paths[k].name << ", trial " << trial << ", stamp " << n;
            }
        }
    }
}

// An image painted band by band, every band receiving all stamps in order
// (bands one after the other, as threads would finish them in any order),
// equals the image painted whole: on every path, at bands of one row, of
// uneven heights and of the whole image.
TEST(StampPathTest, BandsPaintedApartEqualTheWholeStamps) {
    std::vector<StampKernels> paths = FastPaths();
    paths.push_back(kScalar);
    std::mt19937 random(515u);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int trial = 0; trial < 3000; ++trial) {
        const int32_t width = 1 + trial % 37;
        const int32_t height = 1 + (trial / 37) % 31;
        TestImage whole(width, height, (trial % 2) * 4, trial % 3 == 0);
        FillGround(whole, static_cast<Ground>(trial % 4), random);
        std::vector<Stamp> stamps(6);
        for (Stamp& s : stamps)
            s = RandomStamp(random, width, height);
        const HxPixel color{0, static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random)),
                            static_cast<uint8_t>(byte(random))};
        const bool glow = trial % 2 == 0;
        // Band edges: every row, random cuts, or none.
        std::vector<int32_t> cuts{0};
        for (int32_t row = 1; row < height; ++row) {
            if (trial % 5 == 0 || (trial % 5 != 4 && byte(random) < 60)) cuts.push_back(row);
        }
        cuts.push_back(height);
        for (const StampKernels& k : paths) {
            TestImage banded = whole;
            TestImage reference = whole;
            for (const Stamp& s : stamps)
                (glow ? k.glow : k.core)(reference.View(), s.x, s.y, s.r, s.p, color);
            for (size_t band = 0; band + 1 < cuts.size(); ++band) {
                const stamp_geometry::Rows rows{cuts[band], cuts[band + 1] - 1};
                for (const Stamp& s : stamps)
                    (glow ? k.glowRows : k.coreRows)(banded.View(), rows, s.x, s.y, s.r, s.p, color);
            }
            ASSERT_EQ(Difference(banded, reference), "")
                << k.name << ", trial " << trial << " in " << cuts.size() - 1 << " bands";
        }
    }
}

TEST(StampPathTest, OddValuesChangeNothingOrTheSameOnEveryPath) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = 3.0e38f;
    const Stamp rows[] = {
        {inf, 4.0f, 3.0f, 200.0f},  {nan, 4.0f, 3.0f, 200.0f},          {4.0f, -inf, 3.0f, 200.0f},
        {5.0f, 4.0f, inf, 200.0f},  {5.0f, 4.0f, nan, 200.0f},          {5.0f, 4.0f, 2e19f, 200.0f},
        {5.0f, 4.0f, 3.0f, nan},    {5.0f, 4.0f, 3.0f, 1e30f},          {5.0f, 4.0f, 3.0f, -1e9f},
        {big, big, 3.0f, 200.0f},   {-big, 2.0f, 1e18f, 200.0f},        {6.0f, 4.0f, 1e18f, 255.0f},
        {1e7f, 4.0f, 1e7f, 255.0f}, {-1e7f, 3.0f, 1.0000001e7f, 90.0f}, {6.5f, 4.5f, 0.0f, 255.0f},
        {6.0f, 4.0f, 1.0f, 255.0f}, {6.0f, 4.0f, 1e-30f, 255.0f},       {6.0f, 4.0f, 3.0f, 1e9f},
    };
    for (const StampKernels& k : FastPaths()) {
        for (const bool glow : {false, true}) {
            for (const Stamp& s : rows) {
                std::mt19937 random(1u);
                TestImage literal(13, 9, 8);
                FillGround(literal, Ground::Random, random);
                TestImage fast = literal;
                const HxPixel color{9, 200, 100, 50};
                (glow ? kScalar.glow : kScalar.core)(literal.View(), s.x, s.y, s.r, s.p, color);
                (glow ? k.glow : k.core)(fast.View(), s.x, s.y, s.r, s.p, color);
                EXPECT_EQ(Difference(fast, literal), "")
                    << k.name << ": " << Describe(glow ? "glow" : "core", s, literal);
            }
        }
    }
}

TEST(StampPathTest, TheScalarKernelsEqualTheWholeImageForm) {
    std::mt19937 random(777u);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int trial = 0; trial < 3000; ++trial) {
        const int32_t width = 1 + trial % 29;
        const int32_t height = 1 + (trial / 29) % 17;
        TestImage box(width, height, (trial % 2) * 8, trial % 3 == 0);
        FillGround(box, static_cast<Ground>(trial % 4), random);
        TestImage whole = box;
        const HxPixel color{static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random)),
                            static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random))};
        const bool glow = trial % 2 == 1;
        for (int n = 0; n < 4; ++n) {
            Stamp s = RandomStamp(random, width, height);
            s.p = std::fmod(std::fabs(s.p), 256.0f);  // the whole-image form is for the painter's peaks
            (glow ? kScalar.glow : kScalar.core)(box.View(), s.x, s.y, s.r, s.p, color);
            (glow ? reference::Glow : reference::Core)(whole.View(), s.x, s.y, s.r, s.p, color);
            ASSERT_EQ(box.bytes, whole.bytes)
                << "trial " << trial << ": " << Describe(glow ? "glow" : "core", s, box);
        }
    }
}

// The blend of every path over every (source alpha, destination alpha,
// destination channel), each colour channel at several values, in runs of
// every length up to a few windows.
TEST(StampPathTest, BlendRunsEqualTheLiteralBlendOverEveryAlphaAndChannel) {
    const std::vector<BlendPath> paths = FastBlends();
    if (paths.empty()) GTEST_SKIP() << "no vector path in this build";
    constexpr HxPixel colors[] = {{0, 0, 255, 128}, {0, 1, 254, 77}, {0, 200, 13, 170}};
    std::vector<uint8_t> alpha(65536 * 256);
    std::vector<uint8_t> ground(alpha.size() * 4);
    for (size_t i = 0; i < alpha.size(); ++i) {
        const uint32_t sa = i & 0xFF, da = (i >> 8) & 0xFF, dc = (i >> 16) & 0xFF;
        alpha[i] = static_cast<uint8_t>(sa);
        ground[i * 4 + 0] = static_cast<uint8_t>(da);
        ground[i * 4 + 1] = static_cast<uint8_t>(dc);
        ground[i * 4 + 2] = static_cast<uint8_t>(255 - dc);
        ground[i * 4 + 3] = static_cast<uint8_t>(dc * 7);
    }
    for (const HxPixel& color : colors) {
        std::vector<uint8_t> literal = ground;
        LiteralBlendRun(color, alpha.data(), literal.data(), static_cast<int32_t>(alpha.size()));
        for (const BlendPath& k : paths) {
            std::vector<uint8_t> fast = ground;
            // Runs of 1, 2, ... 40 pixels, one after the other.
            size_t at = 0;
            for (int32_t length = 1; at < alpha.size(); length = length % 40 + 1) {
                const int32_t n = static_cast<int32_t>(std::min<size_t>(length, alpha.size() - at));
                k.run(color, alpha.data() + at, fast.data() + at * 4, n);
                at += static_cast<size_t>(n);
            }
            if (fast == literal) continue;
            for (size_t i = 0; i < alpha.size(); ++i) {
                ASSERT_EQ(0, std::memcmp(&fast[i * 4], &literal[i * 4], 4))
                    << k.name << ": sa " << (i & 0xFF) << " da " << ((i >> 8) & 0xFF) << " dc "
                    << ((i >> 16) & 0xFF) << " colour " << int(color.red) << "," << int(color.green) << ","
                    << int(color.blue);
            }
        }
    }
}

// The two divisions the vector blend replaces, checked over their whole
// domain in the same single-precision operations the lanes perform.
TEST(StampPathTest, TheBlendsDivisionsAreExactOverTheirWholeDomain) {
    for (uint32_t v = 0; v < 65536; ++v) {
        ASSERT_EQ(((v * 0x8081u) >> 16) >> 7, v / 255) << v;  // 16-bit high product, then >> 7
    }
    // A = sa + da - sa*da/255 >= (sa + da) / 2, so n = dc*da + sc*sa <= 510 * A.
    for (int32_t a = 1; a <= 255; ++a) {
        volatile float divisor = static_cast<float>(a);  // no constant folding of the reciprocal
        const float reciprocal = 1.0f / divisor;
        for (int32_t n = 0; n <= 510 * a; ++n) {
            const float q = static_cast<float>(n) * reciprocal + 0x1p-9f;
            ASSERT_EQ(static_cast<int32_t>(q), n / a) << n << " / " << a;
        }
    }
}

TEST(StampGeometryTest, RunsHoldExactlyTheStampedColumnsOfEachRow) {
    std::mt19937 random(2718u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<uint8_t> one(4);
    for (int trial = 0; trial < 20000; ++trial) {
        const int32_t width = 1 + trial % 300;
        const RasterView view{width, 50, width * 4, one.data()};
        const float scale = trial % 10 == 0 ? 1.0e6f : trial % 10 == 1 ? 0.5f : 80.0f;
        const float r = unit(random) * scale;
        const float x = -r + unit(random) * (width + 2.0f * r);
        const float y = unit(random) * 50.0f;
        stamp_geometry::Disc disc;
        if (!stamp_geometry::PrepareDisc(view, x, y, std::max(1.0f, r), 200.0f, &disc)) continue;
        for (int32_t py = disc.box.y0; py <= disc.box.y1; ++py) {
            const float dy = disc.y - static_cast<float>(py);
            const float dy2 = dy * dy;
            int32_t lo = 0, hi = -1, first = 0, last = -1, candidateFirst = 0, candidateLast = -1;
            bool any = false;
            for (int32_t px = disc.box.x0; px <= disc.box.x1; ++px) {
                if (!stamp_geometry::Stamped(disc.x, px, dy2, disc.radius2)) continue;
                if (!any) lo = px;
                ASSERT_TRUE(!any || px == hi + 1) << "the stamped columns of a row are not one run";
                hi = px;
                any = true;
            }
            const bool run = stamp_geometry::StampedRun(disc, dy2, &first, &last);
            const bool candidate = stamp_geometry::CandidateRun(disc, dy2, &candidateFirst, &candidateLast);
            ASSERT_EQ(run, any) << "trial " << trial << " row " << py;
            if (!any) continue;
            ASSERT_TRUE(candidate);
            EXPECT_EQ(first, lo) << "trial " << trial << " row " << py;
            EXPECT_EQ(last, hi) << "trial " << trial << " row " << py;
            EXPECT_LE(candidateFirst, lo);
            EXPECT_GE(candidateLast, hi);
            EXPECT_GE(candidateFirst, disc.box.x0);
            EXPECT_LE(candidateLast, disc.box.x1);
        }
    }
}

}  // namespace
}  // namespace skyfork
