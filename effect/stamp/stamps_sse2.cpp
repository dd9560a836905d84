// The stamps four pixels at a time in SSE2, the x86-64 baseline, for
// processors without AVX2. The same lane operations as the AVX2 path: each
// lane performs the scalar kernels' own operations in the same order and
// precision, so the pixels equal the literal kernels' bit for bit.
#include "stamp/stamp_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "stamp/stamp_geometry.h"

#define SKYFORK_SSE2 __attribute__((target("sse2")))
// The helpers of the kernels below: always inlined into them, so that
// their vectors stay in registers.
#define SKYFORK_SSE2_INLINE __attribute__((target("sse2"), always_inline)) inline

namespace skyfork::sse2 {

namespace {

using stamp_geometry::Disc;

constexpr int32_t kLanes = 4;
constexpr int32_t kBatch = 32;  // windows of alphas computed ahead of their blends

// floor(v / 255) for every v in 0..65535 held in 16-bit elements.
SKYFORK_SSE2_INLINE __m128i Divide255(__m128i v) {
    return _mm_srli_epi16(_mm_mulhi_epu16(v, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

SKYFORK_SSE2_INLINE bool AllSet(__m128i mask) {
    return _mm_movemask_epi8(mask) == 0xFFFF;
}

SKYFORK_SSE2_INLINE __m128i Select(__m128i mask, __m128i ifSet, __m128i otherwise) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
}

// The blend of one stamp's colour with four alphas (32-bit lanes, 0..255)
// onto four destination pixels, by the integer rule of the blend.
class Blender {
public:
    SKYFORK_SSE2_INLINE explicit Blender(HxPixel color)
        : colorWithoutAlpha_(_mm_set1_epi32(static_cast<int>(
              (uint32_t{color.red} << 8) | (uint32_t{color.green} << 16) | (uint32_t{color.blue} << 24)))),
          redHigh_(_mm_set1_epi32(static_cast<int>(uint32_t{color.red} << 16))),
          greenHigh_(_mm_set1_epi32(static_cast<int>(uint32_t{color.green} << 16))),
          blueHigh_(_mm_set1_epi32(static_cast<int>(uint32_t{color.blue} << 16))),
          channels16_(_mm_set_epi16(static_cast<short>(color.blue), static_cast<short>(color.green),
                                    static_cast<short>(color.red), 0, static_cast<short>(color.blue),
                                    static_cast<short>(color.green), static_cast<short>(color.red), 0)) {}

    SKYFORK_SSE2_INLINE __m128i Blend(__m128i alpha, __m128i destination) const {
        const __m128i byteMask = _mm_set1_epi32(0xFF);
        const __m128i da = _mm_and_si128(destination, byteMask);
        if (AllSet(_mm_cmpeq_epi32(da, byteMask))) {
            return OntoOpaque(alpha, destination);
        }
        const __m128i sourceZero = _mm_cmpeq_epi32(alpha, _mm_setzero_si128());
        if (AllSet(_mm_cmpeq_epi32(da, _mm_setzero_si128()))) {
            // A transparent ground takes the source itself, alpha included.
            return Select(sourceZero, destination, _mm_or_si128(colorWithoutAlpha_, alpha));
        }
        return Select(sourceZero, destination, Mixed(alpha, da, destination));
    }

private:
    // A = sa + da - floor(sa * da / 255); channel = (dc * da + sc * sa) / A.
    // With da = 0 this gives the source and with sa = 0 the destination,
    // except that sa = da = 0 would divide by zero: that lane is selected after.
    SKYFORK_SSE2_INLINE __m128i Mixed(__m128i sa, __m128i da, __m128i destination) const {
        const __m128i byteMask = _mm_set1_epi32(0xFF);
        // Every value below is at most 510 in the low 16 bits of its 32-bit
        // lane with the high 16 bits 0, so 16-bit products, minima and maxima
        // are exact 32-bit ones.
        const __m128i a = _mm_sub_epi32(_mm_add_epi32(sa, da), Divide255(_mm_mullo_epi16(sa, da)));
        const __m128 divisor = _mm_cvtepi32_ps(_mm_max_epi16(a, _mm_set1_epi32(1)));
        const __m128i weights = _mm_or_si128(da, _mm_slli_epi32(sa, 16));
        const __m128i dr = _mm_and_si128(_mm_srli_epi32(destination, 8), byteMask);
        const __m128i dg = _mm_and_si128(_mm_srli_epi32(destination, 16), byteMask);
        const __m128i db = _mm_srli_epi32(destination, 24);
        const __m128i red = Quotient(_mm_madd_epi16(_mm_or_si128(dr, redHigh_), weights), divisor);
        const __m128i green = Quotient(_mm_madd_epi16(_mm_or_si128(dg, greenHigh_), weights), divisor);
        const __m128i blue = Quotient(_mm_madd_epi16(_mm_or_si128(db, blueHigh_), weights), divisor);
        const __m128i alpha = _mm_min_epi16(a, byteMask);
        return _mm_or_si128(_mm_or_si128(alpha, _mm_slli_epi32(red, 8)),
                            _mm_or_si128(_mm_slli_epi32(green, 16), _mm_slli_epi32(blue, 24)));
    }

    // floor(n / a) clamped to 255; exact for the reasons given in the AVX2
    // path (n and a exact in single precision, quotient below 512).
    SKYFORK_SSE2_INLINE static __m128i Quotient(__m128i numerator, __m128 divisor) {
        const __m128i q = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(numerator), divisor));
        return _mm_min_epi16(q, _mm_set1_epi32(0xFF));
    }

    // da = 255: A = 255 and channel = dc + floor(sc * sa / 255), clamped;
    // in 16-bit elements, one per byte of the four pixels.
    SKYFORK_SSE2_INLINE __m128i OntoOpaque(__m128i sa, __m128i destination) const {
        const __m128i zero = _mm_setzero_si128();
        // Each alpha in both bytes of its lane's low 16 bits, then in all four.
        const __m128i twice = _mm_or_si128(sa, _mm_slli_epi32(sa, 8));
        const __m128i spread = _mm_or_si128(twice, _mm_slli_epi32(twice, 16));
        const __m128i low =
            _mm_add_epi16(_mm_unpacklo_epi8(destination, zero),
                          Divide255(_mm_mullo_epi16(channels16_, _mm_unpacklo_epi8(spread, zero))));
        const __m128i high =
            _mm_add_epi16(_mm_unpackhi_epi8(destination, zero),
                          Divide255(_mm_mullo_epi16(channels16_, _mm_unpackhi_epi8(spread, zero))));
        return _mm_packus_epi16(low, high);  // sums up to 510 saturate at 255
    }

    __m128i colorWithoutAlpha_;
    __m128i redHigh_;
    __m128i greenHigh_;
    __m128i blueHigh_;
    __m128i channels16_;  // per pixel: 0, red, green, blue as 16-bit elements
};

struct CoreShape {
    __m128 radius2;
    __m128 k;

    SKYFORK_SSE2_INLINE __m128i Alpha(__m128 d2) const {
        return _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(radius2, d2), k));
    }
};

struct GlowShape {
    __m128 q;
    __m128d peak;

    SKYFORK_SSE2_INLINE __m128i Half(__m128 d2, __m128 sum) const {
        const __m128d quotient =
            _mm_div_pd(_mm_mul_pd(_mm_set1_pd(1.25), _mm_cvtps_pd(d2)), _mm_cvtps_pd(sum));
        return _mm_cvttpd_epi32(_mm_mul_pd(_mm_sub_pd(_mm_set1_pd(1.0), quotient), peak));
    }

    SKYFORK_SSE2_INLINE __m128i Alpha(__m128 d2) const {
        const __m128 sum = _mm_add_ps(d2, q);
        const __m128i low = Half(d2, sum);
        const __m128i high = Half(_mm_movehl_ps(d2, d2), _mm_movehl_ps(sum, sum));
        return _mm_unpacklo_epi64(low, high);
    }
};

// The row of one stamp as the kernel visits it: the shape's alphas for
// windows of four columns, each lane kept only where its column is stamped.
template <typename Shape>
class RowStamper {
public:
    SKYFORK_SSE2_INLINE RowStamper(const Shape& shape, const Disc& disc, float dy2)
        : shape_(shape),
          x_(_mm_set1_ps(disc.x)),
          rowTerm_(_mm_set1_ps(dy2)),
          radius2_(_mm_set1_ps(disc.radius2)) {}

    // Alphas of columns px .. px + 3, low 8 bits kept, 0 in every lane
    // whose d2 is not below R2.
    SKYFORK_SSE2_INLINE __m128i AlphaAt(int32_t px) const {
        const __m128 dx = _mm_sub_ps(x_, _mm_cvtepi32_ps(Columns(px)));
        const __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), rowTerm_);
        const __m128i stamped = _mm_castps_si128(_mm_cmplt_ps(d2, radius2_));
        return _mm_and_si128(_mm_and_si128(shape_.Alpha(d2), _mm_set1_epi32(0xFF)), stamped);
    }

    // The same, also 0 in every lane whose column lies outside first .. last.
    SKYFORK_SSE2_INLINE __m128i AlphaWithin(int32_t px, int32_t first, int32_t last) const {
        const __m128i columns = Columns(px);
        const __m128i outside = _mm_or_si128(_mm_cmpgt_epi32(_mm_set1_epi32(first), columns),
                                             _mm_cmpgt_epi32(columns, _mm_set1_epi32(last)));
        return _mm_andnot_si128(outside, AlphaAt(px));
    }

private:
    SKYFORK_SSE2_INLINE static __m128i Columns(int32_t px) {
        return _mm_add_epi32(_mm_set1_epi32(px), _mm_setr_epi32(0, 1, 2, 3));
    }

    const Shape& shape_;
    __m128 x_;
    __m128 rowTerm_;
    __m128 radius2_;
};

SKYFORK_SSE2_INLINE void BlendLanes(const Blender& blender, __m128i alpha, uint8_t* pixels) {
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())) == 0xFFFF) {
        return;  // a zero alpha leaves the destination as it was
    }
    const __m128i destination = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), blender.Blend(alpha, destination));
}

SKYFORK_SSE2_INLINE CoreShape MakeCoreShape(float radius2, float k) {
    return CoreShape{_mm_set1_ps(radius2), _mm_set1_ps(k)};
}

SKYFORK_SSE2_INLINE GlowShape MakeGlowShape(float q, float p) {
    return GlowShape{_mm_set1_ps(q), _mm_set1_pd(static_cast<double>(p))};
}

using Lanes = __m128i;

}  // namespace

#define SKYFORK_LANES SKYFORK_SSE2
#define SKYFORK_LANES_INLINE SKYFORK_SSE2_INLINE
#include "stamp/stamp_runs.inc"
#undef SKYFORK_LANES_INLINE
#undef SKYFORK_LANES

SKYFORK_SSE2 void BlendRun(HxPixel color, const uint8_t* alpha, uint8_t* pixels, int32_t count) {
    const Blender blender(color);
    for (int32_t i = 0; i < count; i += kLanes) {
        const int32_t n = count - i < kLanes ? count - i : kLanes;
        uint8_t lanes[kLanes] = {};
        std::memcpy(lanes, alpha + i, static_cast<size_t>(n));
        const __m128i a = _mm_setr_epi32(lanes[0], lanes[1], lanes[2], lanes[3]);
        uint8_t* at = pixels + static_cast<std::ptrdiff_t>(i) * 4;
        if (n == kLanes) {
            BlendLanes(blender, a, at);
        } else {
            BlendPartial(blender, a, at, n);
        }
    }
}

}  // namespace skyfork::sse2

#endif
