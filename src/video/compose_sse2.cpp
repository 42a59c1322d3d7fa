// The SSE2 span kernels: eight pixels per 128-bit register, one pixel per 16-bit lane. SSE2 is
// part of x86-64, so these run everywhere the show is built for; the remainder of a span that
// does not fill a register goes to the table-driven kernels.
#include "video/simd_target.h"
#if defined(ZEB_SIMD_SSE2)
#include <emmintrin.h>
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "video/compose_simd.h"

namespace {

__m128i Load(const Rgb555* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store(Rgb555* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
__m128i Splat(int32_t v) { return _mm_set1_epi16(static_cast<short>(v)); }

// Per 16-bit lane the two-fields-at-once addition: red+blue in one sum, green in another; the
// carry-out bit c of each field (bit 15, 5 or 10) becomes the fill mask c - (c >> 5).
__m128i SatAdd8(__m128i a, __m128i b) {
  const __m128i redBlue = Splat(0x7C1F), green = Splat(0x03E0);
  __m128i rb = _mm_add_epi16(_mm_and_si128(a, redBlue), _mm_and_si128(b, redBlue));
  __m128i g = _mm_add_epi16(_mm_and_si128(a, green), _mm_and_si128(b, green));
  __m128i carry = _mm_or_si128(_mm_and_si128(rb, Splat(0x8020)), _mm_and_si128(g, Splat(0x0400)));
  __m128i fill = _mm_sub_epi16(carry, _mm_srli_epi16(carry, 5));
  return _mm_or_si128(_mm_or_si128(_mm_and_si128(rb, redBlue), _mm_and_si128(g, green)), fill);
}

// The three channels of eight pixels, each moved to bits 5-9 of its lane.
struct Channels {
  __m128i red, green, blue;
};

Channels SplitAt5(__m128i p) {
  const __m128i field = Splat(0x03E0);
  return {_mm_and_si128(_mm_srli_epi16(p, 5), field), _mm_and_si128(p, field),
          _mm_and_si128(_mm_slli_epi16(p, 5), field)};
}

// The three channels in bits 0-4.
Channels SplitLow(__m128i p) {
  const __m128i low = Splat(31);
  return {_mm_and_si128(_mm_srli_epi16(p, 10), low), _mm_and_si128(_mm_srli_epi16(p, 5), low),
          _mm_and_si128(p, low)};
}

// The high halves of the unsigned 16-bit products. WebAssembly has no such multiply: the SSE2
// form becomes two widening multiplies and a lane shuffle, slow in the engines; the two
// products shifted and packed back (each at most 0xFFFF, so the pack never saturates) are the
// same values, faster.
__m128i MulHiU16(__m128i a, __m128i b) {
#if defined(__wasm_simd128__)
  const v128_t low = wasm_u32x4_shr(wasm_u32x4_extmul_low_u16x8((v128_t)a, (v128_t)b), 16);
  const v128_t high = wasm_u32x4_shr(wasm_u32x4_extmul_high_u16x8((v128_t)a, (v128_t)b), 16);
  return (__m128i)wasm_u16x8_narrow_i32x4(low, high);
#else
  return _mm_mulhi_epu16(a, b);
#endif
}

// floor(l x c / 30) in bits 0-4 (32 for l = c = 31), from channels at bits 5-9.
Channels FadeAt5(Channels c, __m128i multiplier) {
  return {MulHiU16(c.red, multiplier), MulHiU16(c.green, multiplier), MulHiU16(c.blue, multiplier)};
}

// The channels of eight pixels faded to `multiplier`'s level, in bits 0-4. Up to level 30
// (`upTo30`), in WebAssembly: c x FadeMultiplier(l) is at most 31 x 2048 = 63488 there, so the
// low 16 bits of the product are all of it, and the product shifted right by 11 is the high
// half of (c << 5) x multiplier: two operations a channel instead of the multiply-high's five.
// (At level 31 the product can pass 65535; x86 has the multiply-high as one instruction.)
Channels Faded(__m128i p, __m128i multiplier, bool upTo30) {
#if defined(__wasm_simd128__)
  if (upTo30) {
    const Channels c = SplitLow(p);
    return {_mm_srli_epi16(_mm_mullo_epi16(c.red, multiplier), 11),
            _mm_srli_epi16(_mm_mullo_epi16(c.green, multiplier), 11),
            _mm_srli_epi16(_mm_mullo_epi16(c.blue, multiplier), 11)};
  }
#else
  (void)upTo30;
#endif
  return FadeAt5(SplitAt5(p), multiplier);
}

Channels Min31(Channels c) {
  const __m128i top = Splat(31);
  return {_mm_min_epi16(c.red, top), _mm_min_epi16(c.green, top), _mm_min_epi16(c.blue, top)};
}

Channels Sum(Channels a, Channels b) {
  return {_mm_add_epi16(a.red, b.red), _mm_add_epi16(a.green, b.green), _mm_add_epi16(a.blue, b.blue)};
}

// Channels in bits 0-4 (each at most 31) back into one pixel.
__m128i Join(Channels c) {
  return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(c.red, 10), _mm_slli_epi16(c.green, 5)), c.blue);
}

void SatAddSse2(Rgb555* d, const Rgb555* s, int32_t n) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) Store(d + i, SatAdd8(Load(d + i), Load(s + i)));
  kScalarKernels.satAdd(d + i, s + i, n - i);
}

// The faded source is at most 31 per channel (level <= 30), so one clamp after the sum serves.
void FadeAddSse2(Rgb555* d, const Rgb555* s, int32_t n, int32_t level) {
  const __m128i multiplier = Splat(FadeMultiplier(level));
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Store(d + i, Join(Min31(Sum(SplitLow(Load(d + i)), Faded(Load(s + i), multiplier, true)))));
  }
  kScalarKernels.fadeAdd(d + i, s + i, n - i, level);
}

// The level differs per lane, so each channel is multiplied by it first (l x c <= 961) and then
// divided by 30 with a multiply-high.
void ShadeSse2(Rgb555* d, const Rgb555* mask, int32_t n) {
  const __m128i divide = Splat(kDivide30Multiplier), low = Splat(31);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i level = _mm_and_si128(Load(mask + i), low);
    Channels c = SplitLow(Load(d + i));
    Channels faded = {MulHiU16(_mm_mullo_epi16(c.red, level), divide),
                      MulHiU16(_mm_mullo_epi16(c.green, level), divide),
                      MulHiU16(_mm_mullo_epi16(c.blue, level), divide)};
    Store(d + i, Join(Min31(faded)));
  }
  kScalarKernels.shade(d + i, mask + i, n - i);
}

void FadeSse2(Rgb555* d, int32_t n, int32_t level) {
  const __m128i multiplier = Splat(FadeMultiplier(level));
  const bool upTo30 = level <= 30;
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) Store(d + i, Join(Min31(Faded(Load(d + i), multiplier, upTo30))));
  kScalarKernels.fade(d + i, n - i, level);
}

// At levels 0 and 31 one side is black, so the unclamped 32 of level 31 meets a zero and the
// single clamp after the sum matches the table's clamp. Both levels are at most 30 from level 1
// to 30.
void CrossFadeSse2(Rgb555* d, const Rgb555* q, int32_t n, int32_t level) {
  const __m128i own = Splat(FadeMultiplier(level)), other = Splat(FadeMultiplier(31 - level));
  const bool upTo30 = level >= 1 && level <= 30;
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Store(d + i, Join(Min31(Sum(Faded(Load(d + i), own, upTo30), Faded(Load(q + i), other, upTo30)))));
  }
  kScalarKernels.crossFade(d + i, q + i, n - i, level);
}

}  // namespace

const ComposeKernels kSse2Kernels = {SatAddSse2, FadeAddSse2, ShadeSse2, FadeSse2, CrossFadeSse2};
#endif
