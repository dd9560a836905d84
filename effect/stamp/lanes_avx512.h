// Sixteen 32-bit lanes in AVX-512 (F, BW and DQ): the same types and
// operations as lanes_avx2.h, for processors that have them. Masks stay
// whole vectors as in the other sets, so the kernel is the same source.
// Fused multiply-add is never written and -ffp-contract=off keeps the
// compiler from fusing, so each lane rounds exactly as the scalar code.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "skyfork/host_api.h"

// GCC 12's AVX-512 intrinsics start from deliberately undefined vectors and
// warn about them wherever they are inlined (its bug 105593), in every file
// that includes this one: not a fault of this code.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define SKYFORK_AVX512_TARGET "avx512f,avx512bw,avx512dq"
#define SKYFORK_AVX512_FN __attribute__((target(SKYFORK_AVX512_TARGET), always_inline)) inline

namespace skyfork::lanes_avx512 {

constexpr int32_t kLanes = 16;

struct I32 {
    __m512i v;
};
struct F32 {
    __m512 v;
};
struct F64 {
    __m512d v;
};

SKYFORK_AVX512_FN I32 Splat(int32_t x) {
    return {_mm512_set1_epi32(x)};
}
SKYFORK_AVX512_FN F32 Splat(float x) {
    return {_mm512_set1_ps(x)};
}
SKYFORK_AVX512_FN F64 Splat(double x) {
    return {_mm512_set1_pd(x)};
}
SKYFORK_AVX512_FN I32 Iota(int32_t base) {
    return {_mm512_add_epi32(_mm512_set1_epi32(base),
                             _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15))};
}
SKYFORK_AVX512_FN I32 Load(const uint8_t* p) {
    return {_mm512_loadu_si512(p)};
}
SKYFORK_AVX512_FN void Store(uint8_t* p, I32 a) {
    _mm512_storeu_si512(p, a.v);
}

// A comparison's lanes as all ones or all zeros.
SKYFORK_AVX512_FN I32 FromMask(__mmask16 m) {
    return {_mm512_movm_epi32(m)};
}

SKYFORK_AVX512_FN I32 operator&(I32 a, I32 b) {
    return {_mm512_and_si512(a.v, b.v)};
}
SKYFORK_AVX512_FN I32 operator|(I32 a, I32 b) {
    return {_mm512_or_si512(a.v, b.v)};
}
SKYFORK_AVX512_FN I32 operator+(I32 a, I32 b) {
    return {_mm512_add_epi32(a.v, b.v)};
}
SKYFORK_AVX512_FN I32 operator-(I32 a, I32 b) {
    return {_mm512_sub_epi32(a.v, b.v)};
}
SKYFORK_AVX512_FN I32 AndNot(I32 mask, I32 a) {
    return {_mm512_andnot_si512(mask.v, a.v)};
}
template <int n>
SKYFORK_AVX512_FN I32 ShiftLeft(I32 a) {
    return {_mm512_slli_epi32(a.v, n)};
}
template <int n>
SKYFORK_AVX512_FN I32 ShiftRight(I32 a) {
    return {_mm512_srli_epi32(a.v, n)};
}
SKYFORK_AVX512_FN I32 Equal(I32 a, I32 b) {
    return FromMask(_mm512_cmpeq_epi32_mask(a.v, b.v));
}
SKYFORK_AVX512_FN I32 Greater(I32 a, I32 b) {
    return FromMask(_mm512_cmpgt_epi32_mask(a.v, b.v));
}
SKYFORK_AVX512_FN I32 MinSmall(I32 a, I32 b) {
    return {_mm512_min_epi32(a.v, b.v)};
}
SKYFORK_AVX512_FN I32 MaxSmall(I32 a, I32 b) {
    return {_mm512_max_epi32(a.v, b.v)};
}
SKYFORK_AVX512_FN bool AllSet(I32 mask) {
    return _mm512_movepi32_mask(mask.v) == 0xFFFF;
}
SKYFORK_AVX512_FN bool AllZero(I32 a) {
    return _mm512_test_epi32_mask(a.v, a.v) == 0;
}
// Bit by bit: mask ? ifSet : otherwise.
SKYFORK_AVX512_FN I32 Select(I32 mask, I32 ifSet, I32 otherwise) {
    return {_mm512_ternarylogic_epi32(mask.v, ifSet.v, otherwise.v, 0xCA)};
}
SKYFORK_AVX512_FN F32 ToFloat(I32 a) {
    return {_mm512_cvtepi32_ps(a.v)};
}

SKYFORK_AVX512_FN F32 operator+(F32 a, F32 b) {
    return {_mm512_add_ps(a.v, b.v)};
}
SKYFORK_AVX512_FN F32 operator-(F32 a, F32 b) {
    return {_mm512_sub_ps(a.v, b.v)};
}
SKYFORK_AVX512_FN F32 operator*(F32 a, F32 b) {
    return {_mm512_mul_ps(a.v, b.v)};
}
SKYFORK_AVX512_FN F32 operator/(F32 a, F32 b) {
    return {_mm512_div_ps(a.v, b.v)};
}
SKYFORK_AVX512_FN I32 Less(F32 a, F32 b) {
    return FromMask(_mm512_cmp_ps_mask(a.v, b.v, _CMP_LT_OQ));
}
SKYFORK_AVX512_FN I32 Truncate(F32 a) {
    return {_mm512_cvttps_epi32(a.v)};
}
// The same for values known to fit the 32-bit range.
SKYFORK_AVX512_FN I32 TruncateInRange(F32 a) {
    return {_mm512_cvttps_epi32(a.v)};
}

SKYFORK_AVX512_FN F64 WidenLow(F32 a) {
    return {_mm512_cvtps_pd(_mm512_castps512_ps256(a.v))};
}
SKYFORK_AVX512_FN F64 WidenHigh(F32 a) {
    return {_mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(a.v), 1)))};
}
SKYFORK_AVX512_FN F64 operator-(F64 a, F64 b) {
    return {_mm512_sub_pd(a.v, b.v)};
}
SKYFORK_AVX512_FN F64 operator*(F64 a, F64 b) {
    return {_mm512_mul_pd(a.v, b.v)};
}
SKYFORK_AVX512_FN F64 operator/(F64 a, F64 b) {
    return {_mm512_div_pd(a.v, b.v)};
}
SKYFORK_AVX512_FN I32 Truncate(F64 low, F64 high) {
    return {_mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32(low.v)),
                               _mm512_cvttpd_epi32(high.v), 1)};
}

SKYFORK_AVX512_FN I32 Divide255(I32 a) {
    return {_mm512_srli_epi16(_mm512_mulhi_epu16(a.v, _mm512_set1_epi16(static_cast<short>(0x8081))), 7)};
}
SKYFORK_AVX512_FN I32 MulLow16(I32 a, I32 b) {
    return {_mm512_mullo_epi16(a.v, b.v)};
}
SKYFORK_AVX512_FN I32 MulAddPairs(I32 a, I32 b) {
    return {_mm512_madd_epi16(a.v, b.v)};
}

struct Channels16 {
    __m512i v;
};
SKYFORK_AVX512_FN Channels16 MakeChannels16(HxPixel color) {
    return {_mm512_set1_epi64(static_cast<long long>(
        (uint64_t{color.red} << 16) | (uint64_t{color.green} << 32) | (uint64_t{color.blue} << 48)))};
}
SKYFORK_AVX512_FN I32 OntoOpaque(const Channels16& color, I32 sa, I32 destination) {
    // Every byte of a pixel gets its alpha, then each 16-bit element; the
    // unpacks and the pack work within 128-bit lanes, so pixels stay in place.
    const __m512i spread = _mm512_mullo_epi32(sa.v, _mm512_set1_epi32(0x01010101));
    const __m512i zero = _mm512_setzero_si512();
    const __m512i low =
        _mm512_add_epi16(_mm512_unpacklo_epi8(destination.v, zero),
                         Divide255(I32{_mm512_mullo_epi16(color.v, _mm512_unpacklo_epi8(spread, zero))}).v);
    const __m512i high =
        _mm512_add_epi16(_mm512_unpackhi_epi8(destination.v, zero),
                         Divide255(I32{_mm512_mullo_epi16(color.v, _mm512_unpackhi_epi8(spread, zero))}).v);
    return {_mm512_packus_epi16(low, high)};
}

}  // namespace skyfork::lanes_avx512
