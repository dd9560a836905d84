// Eight 32-bit lanes in AVX2: the same types and operations as
// lanes_sse2.h, for processors that have AVX2. Fused multiply-add stays
// off (no "fma" target), so each lane rounds exactly as the scalar code.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "skyfork/host_api.h"

// Wraps 256-bit registers as integer, float and double lanes so that kernel code written against
// these names handles eight pixels per step. Comparisons return an I32 whose lanes are all ones or
// all zeros, the form that AllSet and Select expect. Doubles hold only four lanes, so a float
// vector is widened into two halves and rejoined by the two-argument Truncate. The last functions
// work on 16-bit elements and add a colour to packed pixels. The macro compiles each function for
// AVX2 whatever the file's build flags, and forced inlining requires callers to carry that target
// too.
#define SKYFORK_AVX2_FN __attribute__((target("avx2"), always_inline)) inline

namespace skyfork::lanes_avx2 {

constexpr int32_t kLanes = 8;

struct I32 {
    __m256i v;
};
struct F32 {
    __m256 v;
};
struct F64 {
    __m256d v;
};

SKYFORK_AVX2_FN I32 Splat(int32_t x) {
    return {_mm256_set1_epi32(x)};
}
SKYFORK_AVX2_FN F32 Splat(float x) {
    return {_mm256_set1_ps(x)};
}
SKYFORK_AVX2_FN F64 Splat(double x) {
    return {_mm256_set1_pd(x)};
}
// Lane 0 gets base itself: Iota(5) gives 5, 6, up to 12.
SKYFORK_AVX2_FN I32 Iota(int32_t base) {
    return {_mm256_add_epi32(_mm256_set1_epi32(base), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))};
}
// Takes any alignment, but all 32 bytes must be readable.
SKYFORK_AVX2_FN I32 Load(const uint8_t* p) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
}
SKYFORK_AVX2_FN void Store(uint8_t* p, I32 a) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a.v);
}

SKYFORK_AVX2_FN I32 operator&(I32 a, I32 b) {
    return {_mm256_and_si256(a.v, b.v)};
}
SKYFORK_AVX2_FN I32 operator|(I32 a, I32 b) {
    return {_mm256_or_si256(a.v, b.v)};
}
SKYFORK_AVX2_FN I32 operator+(I32 a, I32 b) {
    return {_mm256_add_epi32(a.v, b.v)};
}
SKYFORK_AVX2_FN I32 operator-(I32 a, I32 b) {
    return {_mm256_sub_epi32(a.v, b.v)};
}
// The complement applies to the first operand: bits set in mask are cleared from a.
SKYFORK_AVX2_FN I32 AndNot(I32 mask, I32 a) {
    return {_mm256_andnot_si256(mask.v, a.v)};
}
template <int n>
SKYFORK_AVX2_FN I32 ShiftLeft(I32 a) {
    return {_mm256_slli_epi32(a.v, n)};
}
// Shifts in zeros, so a lane of -1 shifted by 24 gives 255.
template <int n>
SKYFORK_AVX2_FN I32 ShiftRight(I32 a) {
    return {_mm256_srli_epi32(a.v, n)};
}
SKYFORK_AVX2_FN I32 Equal(I32 a, I32 b) {
    return {_mm256_cmpeq_epi32(a.v, b.v)};
}
SKYFORK_AVX2_FN I32 Greater(I32 a, I32 b) {
    return {_mm256_cmpgt_epi32(a.v, b.v)};
}
SKYFORK_AVX2_FN I32 MinSmall(I32 a, I32 b) {
    return {_mm256_min_epi32(a.v, b.v)};
}
SKYFORK_AVX2_FN I32 MaxSmall(I32 a, I32 b) {
    return {_mm256_max_epi32(a.v, b.v)};
}
SKYFORK_AVX2_FN bool AllSet(I32 mask) {
    return _mm256_movemask_epi8(mask.v) == -1;
}
SKYFORK_AVX2_FN bool AllZero(I32 a) {
    return _mm256_testz_si256(a.v, a.v) != 0;
}
// Chooses byte by byte from the top bit of each mask byte, so a lane of 1 counts as unset; pass
// whole-lane masks.
SKYFORK_AVX2_FN I32 Select(I32 mask, I32 ifSet, I32 otherwise) {
    return {_mm256_blendv_epi8(otherwise.v, ifSet.v, mask.v)};
}
SKYFORK_AVX2_FN F32 ToFloat(I32 a) {
    return {_mm256_cvtepi32_ps(a.v)};
}

SKYFORK_AVX2_FN F32 operator+(F32 a, F32 b) {
    return {_mm256_add_ps(a.v, b.v)};
}
SKYFORK_AVX2_FN F32 operator-(F32 a, F32 b) {
    return {_mm256_sub_ps(a.v, b.v)};
}
SKYFORK_AVX2_FN F32 operator*(F32 a, F32 b) {
    return {_mm256_mul_ps(a.v, b.v)};
}
SKYFORK_AVX2_FN F32 operator/(F32 a, F32 b) {
    return {_mm256_div_ps(a.v, b.v)};
}
// Ordered comparison: a not-a-number operand gives a zero lane, like the scalar <.
SKYFORK_AVX2_FN I32 Less(F32 a, F32 b) {
    return {_mm256_castps_si256(_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ))};
}
// Not-a-number and out-of-range lanes become 0x80000000.
SKYFORK_AVX2_FN I32 Truncate(F32 a) {
    return {_mm256_cvttps_epi32(a.v)};
}
// The same for values known to fit the 32-bit range.
SKYFORK_AVX2_FN I32 TruncateInRange(F32 a) {
    return {_mm256_cvttps_epi32(a.v)};
}

SKYFORK_AVX2_FN F64 WidenLow(F32 a) {
    return {_mm256_cvtps_pd(_mm256_castps256_ps128(a.v))};
}
SKYFORK_AVX2_FN F64 WidenHigh(F32 a) {
    return {_mm256_cvtps_pd(_mm256_extractf128_ps(a.v, 1))};
}
SKYFORK_AVX2_FN F64 operator-(F64 a, F64 b) {
    return {_mm256_sub_pd(a.v, b.v)};
}
SKYFORK_AVX2_FN F64 operator*(F64 a, F64 b) {
    return {_mm256_mul_pd(a.v, b.v)};
}
SKYFORK_AVX2_FN F64 operator/(F64 a, F64 b) {
    return {_mm256_div_pd(a.v, b.v)};
}
// The cast leaves the upper half undefined until the insert fills it with lanes 4 to 7.
SKYFORK_AVX2_FN I32 Truncate(F64 low, F64 high) {
    return {_mm256_inserti128_si256(_mm256_castsi128_si256(_mm256_cvttpd_epi32(low.v)),
                                    _mm256_cvttpd_epi32(high.v), 1)};
}

// Exact floor division of each unsigned 16-bit element, not each 32-bit lane: 510 * 0x8081 >> 16
// is 256, and >> 7 gives 2.
SKYFORK_AVX2_FN I32 Divide255(I32 a) {
    return {_mm256_srli_epi16(_mm256_mulhi_epu16(a.v, _mm256_set1_epi16(static_cast<short>(0x8081))), 7)};
}
SKYFORK_AVX2_FN I32 MulLow16(I32 a, I32 b) {
    return {_mm256_mullo_epi16(a.v, b.v)};
}
// Elements are read as signed; each adjacent pair of products sums into one 32-bit lane.
SKYFORK_AVX2_FN I32 MulAddPairs(I32 a, I32 b) {
    return {_mm256_madd_epi16(a.v, b.v)};
}

struct Channels16 {
    __m256i v;
};
// The lowest element stays zero, so OntoOpaque leaves the lowest byte of each pixel unchanged.
SKYFORK_AVX2_FN Channels16 MakeChannels16(HxPixel color) {
    return {_mm256_set1_epi64x(static_cast<long long>(
        (uint64_t{color.red} << 16) | (uint64_t{color.green} << 32) | (uint64_t{color.blue} << 48)))};
}
// Adds colour * sa / 255 to each channel; sa must be 0 to 255 per lane, or the spread
// multiplication carries between bytes.
SKYFORK_AVX2_FN I32 OntoOpaque(const Channels16& color, I32 sa, I32 destination) {
    // Every byte of a pixel gets its alpha, then each 16-bit element.
    const __m256i spread = _mm256_mullo_epi32(sa.v, _mm256_set1_epi32(0x01010101));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low =
        _mm256_add_epi16(_mm256_unpacklo_epi8(destination.v, zero),
                         Divide255(I32{_mm256_mullo_epi16(color.v, _mm256_unpacklo_epi8(spread, zero))}).v);
    const __m256i high =
        _mm256_add_epi16(_mm256_unpackhi_epi8(destination.v, zero),
                         Divide255(I32{_mm256_mullo_epi16(color.v, _mm256_unpackhi_epi8(spread, zero))}).v);
    // Saturates: colour 200 at alpha 128 adds 100, so 180 becomes 255. Unpacking and packing both
    // work within 128-bit halves, which restores pixel order.
    return {_mm256_packus_epi16(low, high)};
}

}  // namespace skyfork::lanes_avx2
