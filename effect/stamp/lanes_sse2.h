// Four 32-bit lanes in SSE2, the x86-64 baseline: the thin vector types the
// stamp kernel (stamp_kernel.inc) is written over. Every operation is the
// IEEE or integer operation its name says, lane by lane; only the helpers at
// the end (Divide255, MulAddPairs, OntoOpaque) lean on 16-bit elements.
// Include in one translation unit per instruction set, inside no namespace.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "skyfork/host_api.h"

#define SKYFORK_SSE2_FN __attribute__((target("sse2"), always_inline)) inline

namespace skyfork::lanes_sse2 {

constexpr int32_t kLanes = 4;

struct I32 {
    __m128i v;
};
struct F32 {
    __m128 v;
};
// Half as many double lanes: a float vector widens into two of them.
struct F64 {
    __m128d v;
};

SKYFORK_SSE2_FN I32 Splat(int32_t x) {
    return {_mm_set1_epi32(x)};
}
SKYFORK_SSE2_FN F32 Splat(float x) {
    return {_mm_set1_ps(x)};
}
SKYFORK_SSE2_FN F64 Splat(double x) {
    return {_mm_set1_pd(x)};
}
// base, base + 1, ... in the lanes.
SKYFORK_SSE2_FN I32 Iota(int32_t base) {
    return {_mm_add_epi32(_mm_set1_epi32(base), _mm_setr_epi32(0, 1, 2, 3))};
}
SKYFORK_SSE2_FN I32 Load(const uint8_t* p) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
}
SKYFORK_SSE2_FN void Store(uint8_t* p, I32 a) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a.v);
}

SKYFORK_SSE2_FN I32 operator&(I32 a, I32 b) {
    return {_mm_and_si128(a.v, b.v)};
}
SKYFORK_SSE2_FN I32 operator|(I32 a, I32 b) {
    return {_mm_or_si128(a.v, b.v)};
}
SKYFORK_SSE2_FN I32 operator+(I32 a, I32 b) {
    return {_mm_add_epi32(a.v, b.v)};
}
SKYFORK_SSE2_FN I32 operator-(I32 a, I32 b) {
    return {_mm_sub_epi32(a.v, b.v)};
}
// ~mask & a
SKYFORK_SSE2_FN I32 AndNot(I32 mask, I32 a) {
    return {_mm_andnot_si128(mask.v, a.v)};
}
template <int n>
SKYFORK_SSE2_FN I32 ShiftLeft(I32 a) {
    return {_mm_slli_epi32(a.v, n)};
}
template <int n>
SKYFORK_SSE2_FN I32 ShiftRight(I32 a) {
    return {_mm_srli_epi32(a.v, n)};
}
SKYFORK_SSE2_FN I32 Equal(I32 a, I32 b) {
    return {_mm_cmpeq_epi32(a.v, b.v)};
}
SKYFORK_SSE2_FN I32 Greater(I32 a, I32 b) {
    return {_mm_cmpgt_epi32(a.v, b.v)};
}
// Minimum and maximum of lanes that hold 0 .. 32767 (SSE2 has them in 16 bits only).
SKYFORK_SSE2_FN I32 MinSmall(I32 a, I32 b) {
    return {_mm_min_epi16(a.v, b.v)};
}
SKYFORK_SSE2_FN I32 MaxSmall(I32 a, I32 b) {
    return {_mm_max_epi16(a.v, b.v)};
}
SKYFORK_SSE2_FN bool AllSet(I32 mask) {
    return _mm_movemask_epi8(mask.v) == 0xFFFF;
}
SKYFORK_SSE2_FN bool AllZero(I32 a) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(a.v, _mm_setzero_si128())) == 0xFFFF;
}
// Lane by lane: ifSet where mask is all ones, otherwise where it is zero.
SKYFORK_SSE2_FN I32 Select(I32 mask, I32 ifSet, I32 otherwise) {
    return {_mm_or_si128(_mm_and_si128(mask.v, ifSet.v), _mm_andnot_si128(mask.v, otherwise.v))};
}
SKYFORK_SSE2_FN F32 ToFloat(I32 a) {
    return {_mm_cvtepi32_ps(a.v)};
}

SKYFORK_SSE2_FN F32 operator+(F32 a, F32 b) {
    return {_mm_add_ps(a.v, b.v)};
}
SKYFORK_SSE2_FN F32 operator-(F32 a, F32 b) {
    return {_mm_sub_ps(a.v, b.v)};
}
SKYFORK_SSE2_FN F32 operator*(F32 a, F32 b) {
    return {_mm_mul_ps(a.v, b.v)};
}
SKYFORK_SSE2_FN F32 operator/(F32 a, F32 b) {
    return {_mm_div_ps(a.v, b.v)};
}
// All ones where a < b (false for not-a-number).
SKYFORK_SSE2_FN I32 Less(F32 a, F32 b) {
    return {_mm_castps_si128(_mm_cmplt_ps(a.v, b.v))};
}
// Truncation toward zero; INT32_MIN where the value does not fit.
SKYFORK_SSE2_FN I32 Truncate(F32 a) {
    return {_mm_cvttps_epi32(a.v)};
}
// The same for values known to fit the 32-bit range.
SKYFORK_SSE2_FN I32 TruncateInRange(F32 a) {
    return {_mm_cvttps_epi32(a.v)};
}

SKYFORK_SSE2_FN F64 WidenLow(F32 a) {
    return {_mm_cvtps_pd(a.v)};
}
SKYFORK_SSE2_FN F64 WidenHigh(F32 a) {
    return {_mm_cvtps_pd(_mm_movehl_ps(a.v, a.v))};
}
SKYFORK_SSE2_FN F64 operator-(F64 a, F64 b) {
    return {_mm_sub_pd(a.v, b.v)};
}
SKYFORK_SSE2_FN F64 operator*(F64 a, F64 b) {
    return {_mm_mul_pd(a.v, b.v)};
}
SKYFORK_SSE2_FN F64 operator/(F64 a, F64 b) {
    return {_mm_div_pd(a.v, b.v)};
}
// The low and high halves truncated toward zero into one integer vector;
// INT32_MIN where a value does not fit.
SKYFORK_SSE2_FN I32 Truncate(F64 low, F64 high) {
    return {_mm_unpacklo_epi64(_mm_cvttpd_epi32(low.v), _mm_cvttpd_epi32(high.v))};
}

// floor(v / 255) in every 16-bit element holding 0 .. 65535.
SKYFORK_SSE2_FN I32 Divide255(I32 a) {
    return {_mm_srli_epi16(_mm_mulhi_epu16(a.v, _mm_set1_epi16(static_cast<short>(0x8081))), 7)};
}
// Low 16 bits of the products of 16-bit elements.
SKYFORK_SSE2_FN I32 MulLow16(I32 a, I32 b) {
    return {_mm_mullo_epi16(a.v, b.v)};
}
// Per 32-bit lane: low(a) * low(b) + high(a) * high(b) of its signed 16-bit halves.
SKYFORK_SSE2_FN I32 MulAddPairs(I32 a, I32 b) {
    return {_mm_madd_epi16(a.v, b.v)};
}

// A stamp colour as OntoOpaque wants it: per pixel 0, red, green, blue in
// 16-bit elements.
struct Channels16 {
    __m128i v;
};
SKYFORK_SSE2_FN Channels16 MakeChannels16(HxPixel color) {
    return {_mm_set_epi16(static_cast<short>(color.blue), static_cast<short>(color.green),
                          static_cast<short>(color.red), 0, static_cast<short>(color.blue),
                          static_cast<short>(color.green), static_cast<short>(color.red), 0)};
}
// Onto opaque pixels: each channel dc + floor(sc * sa / 255), clamped at
// 255; alpha stays 255, and sa = 0 leaves the pixel as it was. In 16-bit
// elements, one per byte of the pixels.
SKYFORK_SSE2_FN I32 OntoOpaque(const Channels16& color, I32 sa, I32 destination) {
    const __m128i zero = _mm_setzero_si128();
    // Each alpha in both bytes of its lane's low 16 bits, then in all four.
    const __m128i twice = _mm_or_si128(sa.v, _mm_slli_epi32(sa.v, 8));
    const __m128i spread = _mm_or_si128(twice, _mm_slli_epi32(twice, 16));
    const __m128i low =
        _mm_add_epi16(_mm_unpacklo_epi8(destination.v, zero),
                      Divide255(I32{_mm_mullo_epi16(color.v, _mm_unpacklo_epi8(spread, zero))}).v);
    const __m128i high =
        _mm_add_epi16(_mm_unpackhi_epi8(destination.v, zero),
                      Divide255(I32{_mm_mullo_epi16(color.v, _mm_unpackhi_epi8(spread, zero))}).v);
    return {_mm_packus_epi16(low, high)};  // sums up to 510 saturate at 255
}

}  // namespace skyfork::lanes_sse2
