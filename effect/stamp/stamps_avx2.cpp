// The stamps eight pixels at a time in AVX2. Each lane performs the scalar
// kernels' own operations in the same order and precision (IEEE single and
// double lanes, no fused multiply-add, which the target below leaves off), so
// the pixels equal the literal kernels' bit for bit. Only the runs of stamped
// columns are visited, and the blend takes shortcuts where eight destination
// pixels are all opaque or all transparent, or eight alphas all zero.
#include "stamp/stamp_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "stamp/stamp_geometry.h"

// Per function, not per file: inline functions of shared headers compiled in
// this file must stay baseline code for every other caller.
#define SKYFORK_AVX2 __attribute__((target("avx2")))
// The helpers of the kernels below: always inlined into them, so that
// their vectors stay in registers.
#define SKYFORK_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace skyfork::avx2 {

namespace {

using stamp_geometry::Disc;

constexpr int32_t kLanes = 8;
constexpr int32_t kBatch = 32;  // windows of alphas computed ahead of their blends
constexpr float kQuotientLift = 0x1p-9f;

// floor(v / 255) for every v in 0..65535 held in 16-bit elements.
SKYFORK_AVX2_INLINE __m256i Divide255(__m256i v) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(v, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

SKYFORK_AVX2_INLINE bool AllSet(__m256i mask) {
    return _mm256_movemask_epi8(mask) == -1;
}

// The blend of one stamp's colour with eight alphas (32-bit lanes, 0..255)
// onto eight destination pixels, by the integer rule of the blend.
class Blender {
public:
    SKYFORK_AVX2_INLINE explicit Blender(HxPixel color)
        : colorWithoutAlpha_(_mm256_set1_epi32(static_cast<int>(
              (uint32_t{color.red} << 8) | (uint32_t{color.green} << 16) | (uint32_t{color.blue} << 24)))),
          redHigh_(_mm256_set1_epi32(static_cast<int>(uint32_t{color.red} << 16))),
          greenHigh_(_mm256_set1_epi32(static_cast<int>(uint32_t{color.green} << 16))),
          blueHigh_(_mm256_set1_epi32(static_cast<int>(uint32_t{color.blue} << 16))),
          channels16_(_mm256_set1_epi64x(static_cast<long long>(
              (uint64_t{color.red} << 16) | (uint64_t{color.green} << 32) | (uint64_t{color.blue} << 48)))) {}

    SKYFORK_AVX2_INLINE __m256i Blend(__m256i alpha, __m256i destination) const {
        const __m256i byteMask = _mm256_set1_epi32(0xFF);
        const __m256i da = _mm256_and_si256(destination, byteMask);
        if (AllSet(_mm256_cmpeq_epi32(da, byteMask))) {
            return OntoOpaque(alpha, destination);
        }
        const __m256i sourceZero = _mm256_cmpeq_epi32(alpha, _mm256_setzero_si256());
        if (AllSet(_mm256_cmpeq_epi32(da, _mm256_setzero_si256()))) {
            // A transparent ground takes the source itself, alpha included.
            return _mm256_blendv_epi8(_mm256_or_si256(colorWithoutAlpha_, alpha), destination, sourceZero);
        }
        return _mm256_blendv_epi8(Mixed(alpha, da, destination), destination, sourceZero);
    }

private:
    // A = sa + da - floor(sa * da / 255); channel = (dc * da + sc * sa) / A.
    // The rule's early returns need no lanes of their own: with da = 0 this
    // gives the source and with sa = 0 the destination, except that sa = da
    // = 0 would divide by zero, which is why that lane is selected after.
    SKYFORK_AVX2_INLINE __m256i Mixed(__m256i sa, __m256i da, __m256i destination) const {
        const __m256i byteMask = _mm256_set1_epi32(0xFF);
        // Both factors are below 256, so each product fits the low 16 bits
        // of its 32-bit lane and the high 16 bits stay 0.
        const __m256i a = _mm256_sub_epi32(_mm256_add_epi32(sa, da), Divide255(_mm256_mullo_epi16(sa, da)));
        const __m256 divisor = _mm256_cvtepi32_ps(_mm256_max_epi32(a, _mm256_set1_epi32(1)));
        const __m256 reciprocal = _mm256_div_ps(_mm256_set1_ps(1.0f), divisor);
        // Pairs (dc, sc) against (da, sa): one multiply-add per channel.
        const __m256i weights = _mm256_or_si256(da, _mm256_slli_epi32(sa, 16));
        const __m256i dr = _mm256_and_si256(_mm256_srli_epi32(destination, 8), byteMask);
        const __m256i dg = _mm256_and_si256(_mm256_srli_epi32(destination, 16), byteMask);
        const __m256i db = _mm256_srli_epi32(destination, 24);
        const __m256i red = Quotient(_mm256_madd_epi16(_mm256_or_si256(dr, redHigh_), weights), reciprocal);
        const __m256i green =
            Quotient(_mm256_madd_epi16(_mm256_or_si256(dg, greenHigh_), weights), reciprocal);
        const __m256i blue = Quotient(_mm256_madd_epi16(_mm256_or_si256(db, blueHigh_), weights), reciprocal);
        const __m256i alpha = _mm256_min_epi32(a, byteMask);
        return _mm256_or_si256(_mm256_or_si256(alpha, _mm256_slli_epi32(red, 8)),
                               _mm256_or_si256(_mm256_slli_epi32(green, 16), _mm256_slli_epi32(blue, 24)));
    }

    // floor(n / a) clamped to 255, from one reciprocal of a per lane: n and
    // a are exact in single precision and n / a is below 512, so n * fl(1/a)
    // is within 1e-4 of n / a, while a quotient that is not whole lies at
    // least 1/255 below the next integer. Adding 1/512 lifts whole quotients
    // clear of their rounding and keeps the others below the next integer:
    // truncation then gives the integer quotient (checked for every n and a
    // the blend can meet).
    SKYFORK_AVX2_INLINE static __m256i Quotient(__m256i numerator, __m256 reciprocal) {
        const __m256 q = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(numerator), reciprocal),
                                       _mm256_set1_ps(kQuotientLift));
        return _mm256_min_epi32(_mm256_cvttps_epi32(q), _mm256_set1_epi32(0xFF));
    }

    // da = 255: A = 255 and channel = dc + floor(sc * sa / 255), clamped,
    // which also leaves the destination as it was where sa = 0. Worked in
    // 16-bit elements, one per byte of the eight pixels.
    SKYFORK_AVX2_INLINE __m256i OntoOpaque(__m256i sa, __m256i destination) const {
        // Every byte of a pixel gets its alpha, then each 16-bit element.
        const __m256i spread = _mm256_mullo_epi32(sa, _mm256_set1_epi32(0x01010101));
        const __m256i zero = _mm256_setzero_si256();
        const __m256i alphaLow = _mm256_unpacklo_epi8(spread, zero);
        const __m256i alphaHigh = _mm256_unpackhi_epi8(spread, zero);
        const __m256i destinationLow = _mm256_unpacklo_epi8(destination, zero);
        const __m256i destinationHigh = _mm256_unpackhi_epi8(destination, zero);
        // The alpha element of the colour is 0, so the alpha stays 255.
        const __m256i low =
            _mm256_add_epi16(destinationLow, Divide255(_mm256_mullo_epi16(channels16_, alphaLow)));
        const __m256i high =
            _mm256_add_epi16(destinationHigh, Divide255(_mm256_mullo_epi16(channels16_, alphaHigh)));
        return _mm256_packus_epi16(low, high);  // sums up to 510 saturate at 255
    }

    __m256i colorWithoutAlpha_;
    __m256i redHigh_;
    __m256i greenHigh_;
    __m256i blueHigh_;
    __m256i channels16_;  // per pixel: 0, red, green, blue as 16-bit elements
};

// a = (R2 - d2) * k, single precision, truncated toward zero.
struct CoreShape {
    __m256 radius2;
    __m256 k;

    SKYFORK_AVX2_INLINE __m256i Alpha(__m256 d2) const {
        return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(radius2, d2), k));
    }
};

// a = (1 - 1.25 * d2 / (d2 + q)) * p with the sum in single precision, the
// rest in double, truncated toward zero.
struct GlowShape {
    __m256 q;
    __m256d peak;

    SKYFORK_AVX2_INLINE __m128i Half(__m128 d2, __m128 sum) const {
        const __m256d quotient =
            _mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(1.25), _mm256_cvtps_pd(d2)), _mm256_cvtps_pd(sum));
        return _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(1.0), quotient), peak));
    }

    SKYFORK_AVX2_INLINE __m256i Alpha(__m256 d2) const {
        const __m256 sum = _mm256_add_ps(d2, q);
        const __m128i low = Half(_mm256_castps256_ps128(d2), _mm256_castps256_ps128(sum));
        const __m128i high = Half(_mm256_extractf128_ps(d2, 1), _mm256_extractf128_ps(sum, 1));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }
};

// The row of one stamp as the kernel visits it: the shape's alphas for
// windows of eight columns, each lane kept only where its column is stamped.
template <typename Shape>
class RowStamper {
public:
    SKYFORK_AVX2_INLINE RowStamper(const Shape& shape, const Disc& disc, float dy2)
        : shape_(shape),
          x_(_mm256_set1_ps(disc.x)),
          rowTerm_(_mm256_set1_ps(dy2)),
          radius2_(_mm256_set1_ps(disc.radius2)) {}

    // Alphas of columns px .. px + 7, low 8 bits kept, 0 in every lane
    // whose d2 is not below R2.
    SKYFORK_AVX2_INLINE __m256i AlphaAt(int32_t px) const {
        const __m256 dx = _mm256_sub_ps(x_, _mm256_cvtepi32_ps(Columns(px)));
        const __m256 d2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), rowTerm_);
        const __m256i stamped = _mm256_castps_si256(_mm256_cmp_ps(d2, radius2_, _CMP_LT_OQ));
        return _mm256_and_si256(_mm256_and_si256(shape_.Alpha(d2), _mm256_set1_epi32(0xFF)), stamped);
    }

    // The same, also 0 in every lane whose column lies outside first .. last.
    SKYFORK_AVX2_INLINE __m256i AlphaWithin(int32_t px, int32_t first, int32_t last) const {
        const __m256i columns = Columns(px);
        const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(first), columns),
                                                _mm256_cmpgt_epi32(columns, _mm256_set1_epi32(last)));
        return _mm256_andnot_si256(outside, AlphaAt(px));
    }

private:
    SKYFORK_AVX2_INLINE static __m256i Columns(int32_t px) {
        return _mm256_add_epi32(_mm256_set1_epi32(px), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }

    const Shape& shape_;
    __m256 x_;
    __m256 rowTerm_;
    __m256 radius2_;
};

SKYFORK_AVX2_INLINE void BlendLanes(const Blender& blender, __m256i alpha, uint8_t* pixels) {
    if (_mm256_testz_si256(alpha, alpha)) {
        return;  // a zero alpha leaves the destination as it was
    }
    const __m256i destination = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels), blender.Blend(alpha, destination));
}

SKYFORK_AVX2_INLINE CoreShape MakeCoreShape(float radius2, float k) {
    return CoreShape{_mm256_set1_ps(radius2), _mm256_set1_ps(k)};
}

SKYFORK_AVX2_INLINE GlowShape MakeGlowShape(float q, float p) {
    return GlowShape{_mm256_set1_ps(q), _mm256_set1_pd(static_cast<double>(p))};
}

using Lanes = __m256i;

}  // namespace

#define SKYFORK_LANES SKYFORK_AVX2
#define SKYFORK_LANES_INLINE SKYFORK_AVX2_INLINE
#include "stamp/stamp_runs.inc"
#undef SKYFORK_LANES_INLINE
#undef SKYFORK_LANES

SKYFORK_AVX2 void BlendRun(HxPixel color, const uint8_t* alpha, uint8_t* pixels, int32_t count) {
    const Blender blender(color);
    int32_t i = 0;
    for (; count - i >= kLanes; i += kLanes) {
        const __m256i a = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha + i)));
        BlendLanes(blender, a, pixels + static_cast<std::ptrdiff_t>(i) * 4);
    }
    if (i < count) {
        alignas(8) uint8_t rest[kLanes] = {};
        std::memcpy(rest, alpha + i, static_cast<size_t>(count - i));
        const __m256i a = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rest)));
        BlendPartial(blender, a, pixels + static_cast<std::ptrdiff_t>(i) * 4, count - i);
    }
}

}  // namespace skyfork::avx2

#endif
