// Four 32-bit lanes for any processor, in the compiler's generic vectors
// (GCC and Clang vector extensions): the same types and operations as
// lanes_sse2.h, which the compiler maps onto the processor's own vector
// unit (NEON on arm64) or onto scalar code. Each lane computes the scalar
// operation its name says; a conversion that does not fit gives INT32_MIN,
// as the x86 instructions do, so every path agrees on every input.
//
// Built for WebAssembly's 128-bit SIMD, the few operations the compiler
// would otherwise spell lane by lane (double conversions, the paired
// multiply-add, whole-vector tests) use its instructions, each giving
// exactly the generic form's result.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define SKYFORK_WASM_LANES 1
#else
#define SKYFORK_WASM_LANES 0
#endif

#include "skyfork/host_api.h"

#define SKYFORK_PORTABLE_FN inline __attribute__((always_inline))

namespace skyfork::lanes_portable {

constexpr int32_t kLanes = 4;

using Int4 = int32_t __attribute__((vector_size(16)));
using Uint4 = uint32_t __attribute__((vector_size(16)));
using Float4 = float __attribute__((vector_size(16)));
using Double2 = double __attribute__((vector_size(16)));

struct I32 {
    Int4 v;
};
struct F32 {
    Float4 v;
};
struct F64 {
    Double2 v;
};

// A cast between vector types of one size keeps the bits.
SKYFORK_PORTABLE_FN Uint4 U(Int4 a) {
    return (Uint4)a;
}
SKYFORK_PORTABLE_FN Int4 S(Uint4 a) {
    return (Int4)a;
}

SKYFORK_PORTABLE_FN I32 Splat(int32_t x) {
    return {Int4{x, x, x, x}};
}
SKYFORK_PORTABLE_FN F32 Splat(float x) {
    return {Float4{x, x, x, x}};
}
SKYFORK_PORTABLE_FN F64 Splat(double x) {
    return {Double2{x, x}};
}
SKYFORK_PORTABLE_FN I32 Iota(int32_t base) {
    return {Int4{base, base + 1, base + 2, base + 3}};
}
SKYFORK_PORTABLE_FN I32 Load(const uint8_t* p) {
    I32 r;
    std::memcpy(&r.v, p, sizeof r.v);
    return r;
}
SKYFORK_PORTABLE_FN void Store(uint8_t* p, I32 a) {
    std::memcpy(p, &a.v, sizeof a.v);
}

SKYFORK_PORTABLE_FN I32 operator&(I32 a, I32 b) {
    return {a.v & b.v};
}
SKYFORK_PORTABLE_FN I32 operator|(I32 a, I32 b) {
    return {a.v | b.v};
}
SKYFORK_PORTABLE_FN I32 operator+(I32 a, I32 b) {
    return {S(U(a.v) + U(b.v))};  // wrapping, as the instructions do
}
SKYFORK_PORTABLE_FN I32 operator-(I32 a, I32 b) {
    return {S(U(a.v) - U(b.v))};
}
SKYFORK_PORTABLE_FN I32 AndNot(I32 mask, I32 a) {
    return {~mask.v & a.v};
}
template <int n>
SKYFORK_PORTABLE_FN I32 ShiftLeft(I32 a) {
    return {S(U(a.v) << n)};
}
template <int n>
SKYFORK_PORTABLE_FN I32 ShiftRight(I32 a) {
    return {S(U(a.v) >> n)};
}
SKYFORK_PORTABLE_FN I32 Equal(I32 a, I32 b) {
    return {a.v == b.v};
}
SKYFORK_PORTABLE_FN I32 Greater(I32 a, I32 b) {
    return {a.v > b.v};
}
SKYFORK_PORTABLE_FN I32 Select(I32 mask, I32 ifSet, I32 otherwise) {
    return {(mask.v & ifSet.v) | (~mask.v & otherwise.v)};
}
SKYFORK_PORTABLE_FN I32 MinSmall(I32 a, I32 b) {
    return Select(I32{a.v < b.v}, a, b);
}
SKYFORK_PORTABLE_FN I32 MaxSmall(I32 a, I32 b) {
    return Select(I32{a.v > b.v}, a, b);
}
SKYFORK_PORTABLE_FN bool AllSet(I32 mask) {
#if SKYFORK_WASM_LANES
    return wasm_i32x4_all_true(wasm_i32x4_eq((v128_t)mask.v, wasm_i32x4_splat(-1)));
#else
    return (mask.v[0] & mask.v[1] & mask.v[2] & mask.v[3]) == -1;
#endif
}
SKYFORK_PORTABLE_FN bool AllZero(I32 a) {
#if SKYFORK_WASM_LANES
    return !wasm_v128_any_true((v128_t)a.v);
#else
    return (a.v[0] | a.v[1] | a.v[2] | a.v[3]) == 0;
#endif
}
SKYFORK_PORTABLE_FN F32 ToFloat(I32 a) {
    return {__builtin_convertvector(a.v, Float4)};
}

SKYFORK_PORTABLE_FN F32 operator+(F32 a, F32 b) {
    return {a.v + b.v};
}
SKYFORK_PORTABLE_FN F32 operator-(F32 a, F32 b) {
    return {a.v - b.v};
}
SKYFORK_PORTABLE_FN F32 operator*(F32 a, F32 b) {
    return {a.v * b.v};
}
SKYFORK_PORTABLE_FN F32 operator/(F32 a, F32 b) {
    return {a.v / b.v};
}
SKYFORK_PORTABLE_FN I32 Less(F32 a, F32 b) {
    return {a.v < b.v};
}
// Lanes whose value lies outside the 32-bit range (or is not a number)
// become INT32_MIN; the others are truncated toward zero.
SKYFORK_PORTABLE_FN I32 Truncate(F32 a) {
#if SKYFORK_WASM_LANES
    // The saturating truncation agrees with the cast wherever the value fits.
    const v128_t v = (v128_t)a.v;
    const v128_t fits = wasm_v128_and(wasm_f32x4_gt(v, wasm_f32x4_splat(-2147483904.0f)),
                                      wasm_f32x4_lt(v, wasm_f32x4_splat(2147483648.0f)));
    return {(Int4)wasm_v128_bitselect(wasm_i32x4_trunc_sat_f32x4(v), wasm_i32x4_splat(INT32_MIN), fits)};
#else
    const Int4 fits = (a.v > -2147483904.0f) & (a.v < 2147483648.0f);
    const Uint4 kept = U(fits) & (Uint4)a.v;  // the others become 0.0f
    const Int4 truncated = __builtin_convertvector((Float4)kept, Int4);
    return Select(I32{fits}, I32{truncated}, Splat(INT32_MIN));
#endif
}
// The same for values known to fit the 32-bit range (and to be numbers):
// no lane needs the INT32_MIN of a value that does not fit.
SKYFORK_PORTABLE_FN I32 TruncateInRange(F32 a) {
#if SKYFORK_WASM_LANES
    return {(Int4)wasm_i32x4_trunc_sat_f32x4((v128_t)a.v)};
#else
    return {__builtin_convertvector(a.v, Int4)};
#endif
}

SKYFORK_PORTABLE_FN F64 WidenLow(F32 a) {
#if SKYFORK_WASM_LANES
    return {(Double2)wasm_f64x2_promote_low_f32x4((v128_t)a.v)};
#else
    return {Double2{static_cast<double>(a.v[0]), static_cast<double>(a.v[1])}};
#endif
}
SKYFORK_PORTABLE_FN F64 WidenHigh(F32 a) {
#if SKYFORK_WASM_LANES
    const v128_t v = (v128_t)a.v;
    return {(Double2)wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(v, v, 2, 3, 2, 3))};
#else
    return {Double2{static_cast<double>(a.v[2]), static_cast<double>(a.v[3])}};
#endif
}
SKYFORK_PORTABLE_FN F64 operator-(F64 a, F64 b) {
    return {a.v - b.v};
}
SKYFORK_PORTABLE_FN F64 operator*(F64 a, F64 b) {
    return {a.v * b.v};
}
SKYFORK_PORTABLE_FN F64 operator/(F64 a, F64 b) {
    return {a.v / b.v};
}
SKYFORK_PORTABLE_FN int32_t TruncateOne(double x) {
    return x > -2147483649.0 && x < 2147483648.0 ? static_cast<int32_t>(x) : INT32_MIN;
}
SKYFORK_PORTABLE_FN I32 Truncate(F64 low, F64 high) {
#if SKYFORK_WASM_LANES
    // The saturating truncation agrees with the cast wherever the value fits;
    // the lanes that do not fit (or are not numbers) are made INT32_MIN.
    const v128_t lo = (v128_t)low.v;
    const v128_t hi = (v128_t)high.v;
    const v128_t below = wasm_f64x2_splat(-2147483649.0);
    const v128_t above = wasm_f64x2_splat(2147483648.0);
    const v128_t fitsLow = wasm_v128_and(wasm_f64x2_gt(lo, below), wasm_f64x2_lt(lo, above));
    const v128_t fitsHigh = wasm_v128_and(wasm_f64x2_gt(hi, below), wasm_f64x2_lt(hi, above));
    const v128_t fits = wasm_i32x4_shuffle(fitsLow, fitsHigh, 0, 2, 4, 6);
    const v128_t truncated = wasm_i32x4_shuffle(wasm_i32x4_trunc_sat_f64x2_zero(lo),
                                                wasm_i32x4_trunc_sat_f64x2_zero(hi), 0, 1, 4, 5);
    return {(Int4)wasm_v128_bitselect(truncated, wasm_i32x4_splat(INT32_MIN), fits)};
#else
    return {
        Int4{TruncateOne(low.v[0]), TruncateOne(low.v[1]), TruncateOne(high.v[0]), TruncateOne(high.v[1])}};
#endif
}

// Each 32-bit lane as two 16-bit elements.
SKYFORK_PORTABLE_FN Uint4 Low16(Int4 a) {
    return U(a) & 0xFFFFu;
}
SKYFORK_PORTABLE_FN Uint4 High16(Int4 a) {
    return U(a) >> 16;
}
SKYFORK_PORTABLE_FN Uint4 Join16(Uint4 low, Uint4 high) {
    return (low & 0xFFFFu) | (high << 16);
}
SKYFORK_PORTABLE_FN Uint4 Divide255Of(Uint4 v) {
    return (v * 0x8081u) >> 23;  // v <= 65535: the product fits 32 bits
}
#if SKYFORK_WASM_LANES
// floor(v / 255) in every 16-bit element: the same product and shift, in
// the 32-bit halves of the widening multiply.
SKYFORK_PORTABLE_FN v128_t Divide255Of16(v128_t v) {
    const v128_t k = wasm_i16x8_splat(static_cast<int16_t>(0x8081));
    return wasm_u16x8_narrow_i32x4(wasm_u32x4_shr(wasm_u32x4_extmul_low_u16x8(v, k), 23),
                                   wasm_u32x4_shr(wasm_u32x4_extmul_high_u16x8(v, k), 23));
}
#endif
SKYFORK_PORTABLE_FN I32 Divide255(I32 a) {
#if SKYFORK_WASM_LANES
    return {(Int4)Divide255Of16((v128_t)a.v)};
#else
    return {S(Join16(Divide255Of(Low16(a.v)), Divide255Of(High16(a.v))))};
#endif
}
SKYFORK_PORTABLE_FN I32 MulLow16(I32 a, I32 b) {
#if SKYFORK_WASM_LANES
    return {(Int4)wasm_i16x8_mul((v128_t)a.v, (v128_t)b.v)};
#else
    return {S(Join16(Low16(a.v) * Low16(b.v), High16(a.v) * High16(b.v)))};
#endif
}
SKYFORK_PORTABLE_FN I32 MulAddPairs(I32 a, I32 b) {
#if SKYFORK_WASM_LANES
    // The same signed products of the halves, summed with wrapping.
    return {(Int4)wasm_i32x4_dot_i16x8((v128_t)a.v, (v128_t)b.v)};
#endif
    // The signed halves: shifting left then arithmetically right extends the sign.
    const Int4 aLow = S(U(a.v) << 16) >> 16;
    const Int4 bLow = S(U(b.v) << 16) >> 16;
    const Int4 aHigh = a.v >> 16;
    const Int4 bHigh = b.v >> 16;
    return {S(U(aLow) * U(bLow) + U(aHigh) * U(bHigh))};
}

#if SKYFORK_WASM_LANES
// A stamp colour as OntoOpaque wants it: per pixel 0, red, green, blue in
// 16-bit elements, the byte order of the pixels.
struct Channels16 {
    v128_t v;
};
SKYFORK_PORTABLE_FN Channels16 MakeChannels16(HxPixel color) {
    const int16_t r = color.red, g = color.green, b = color.blue;
    return {wasm_i16x8_make(0, r, g, b, 0, r, g, b)};
}
// Each channel dc + floor(sc * sa / 255), clamped at 255, alpha kept: in
// 16-bit elements, one per byte of the pixels, saturated back into bytes.
SKYFORK_PORTABLE_FN I32 OntoOpaque(const Channels16& color, I32 sa, I32 destination) {
    const v128_t alpha = (v128_t)sa.v;
    const v128_t twice = wasm_v128_or(alpha, wasm_i32x4_shl(alpha, 8));
    const v128_t spread = wasm_v128_or(twice, wasm_i32x4_shl(twice, 16));
    const v128_t d = (v128_t)destination.v;
    const v128_t low =
        wasm_i16x8_add(wasm_u16x8_extend_low_u8x16(d),
                       Divide255Of16(wasm_i16x8_mul(color.v, wasm_u16x8_extend_low_u8x16(spread))));
    const v128_t high =
        wasm_i16x8_add(wasm_u16x8_extend_high_u8x16(d),
                       Divide255Of16(wasm_i16x8_mul(color.v, wasm_u16x8_extend_high_u8x16(spread))));
    return {(Int4)wasm_u8x16_narrow_i16x8(low, high)};  // sums up to 510 saturate at 255
}
#else
struct Channels16 {
    Uint4 red;
    Uint4 green;
    Uint4 blue;
};
SKYFORK_PORTABLE_FN Channels16 MakeChannels16(HxPixel color) {
    const uint32_t r = color.red, g = color.green, b = color.blue;
    return {Uint4{r, r, r, r}, Uint4{g, g, g, g}, Uint4{b, b, b, b}};
}
SKYFORK_PORTABLE_FN I32 OntoOpaque(const Channels16& color, I32 sa, I32 destination) {
    const Uint4 d = U(destination.v);
    const Uint4 a = U(sa.v);
    auto channel = [a](Uint4 dc, Uint4 sc) {
        const Uint4 sum = dc + Divide255Of(sc * a);
        const Uint4 over = U(S(sum) > 255);
        return (over & 255u) | (~over & sum);
    };
    const Uint4 red = channel((d >> 8) & 0xFFu, color.red);
    const Uint4 green = channel((d >> 16) & 0xFFu, color.green);
    const Uint4 blue = channel(d >> 24, color.blue);
    return {S((d & 0xFFu) | (red << 8) | (green << 16) | (blue << 24))};
}
#endif

}  // namespace skyfork::lanes_portable
