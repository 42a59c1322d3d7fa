// The AVX2 span kernels: sixteen pixels per 256-bit register, the same lane arithmetic as the
// SSE2 kernels. The Release build targets plain x86-64, so each function here carries its own
// target attribute and only runs after the processor was seen to support AVX2; everything here
// has internal linkage, so no AVX2 copy of a shared inline function can reach other callers.
#include "video/simd_target.h"
#if defined(ZEB_SIMD_AVX2)
#include <immintrin.h>

#include "video/compose_simd.h"

#define ZEB_AVX2 __attribute__((target("avx2")))

namespace {

ZEB_AVX2 __m256i Load(const Rgb555* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
ZEB_AVX2 void Store(Rgb555* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
ZEB_AVX2 __m256i Splat(int32_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }

// Per 16-bit lane the two-fields-at-once addition: red+blue in one sum, green in another; the
// carry-out bit c of each field (bit 15, 5 or 10) becomes the fill mask c - (c >> 5).
ZEB_AVX2 __m256i SatAdd16(__m256i a, __m256i b) {
  const __m256i redBlue = Splat(0x7C1F), green = Splat(0x03E0);
  __m256i rb = _mm256_add_epi16(_mm256_and_si256(a, redBlue), _mm256_and_si256(b, redBlue));
  __m256i g = _mm256_add_epi16(_mm256_and_si256(a, green), _mm256_and_si256(b, green));
  __m256i carry = _mm256_or_si256(_mm256_and_si256(rb, Splat(0x8020)), _mm256_and_si256(g, Splat(0x0400)));
  __m256i fill = _mm256_sub_epi16(carry, _mm256_srli_epi16(carry, 5));
  return _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(rb, redBlue), _mm256_and_si256(g, green)), fill);
}

struct Channels {
  __m256i red, green, blue;
};

// The three channels, each moved to bits 5-9 of its lane.
ZEB_AVX2 Channels SplitAt5(__m256i p) {
  const __m256i field = Splat(0x03E0);
  return {_mm256_and_si256(_mm256_srli_epi16(p, 5), field), _mm256_and_si256(p, field),
          _mm256_and_si256(_mm256_slli_epi16(p, 5), field)};
}

// The three channels in bits 0-4.
ZEB_AVX2 Channels SplitLow(__m256i p) {
  const __m256i low = Splat(31);
  return {_mm256_and_si256(_mm256_srli_epi16(p, 10), low), _mm256_and_si256(_mm256_srli_epi16(p, 5), low),
          _mm256_and_si256(p, low)};
}

// floor(l x c / 30) in bits 0-4 (32 for l = c = 31), from channels at bits 5-9.
ZEB_AVX2 Channels FadeAt5(Channels c, __m256i multiplier) {
  return {_mm256_mulhi_epu16(c.red, multiplier), _mm256_mulhi_epu16(c.green, multiplier),
          _mm256_mulhi_epu16(c.blue, multiplier)};
}

ZEB_AVX2 Channels Min31(Channels c) {
  const __m256i top = Splat(31);
  return {_mm256_min_epi16(c.red, top), _mm256_min_epi16(c.green, top), _mm256_min_epi16(c.blue, top)};
}

ZEB_AVX2 Channels Sum(Channels a, Channels b) {
  return {_mm256_add_epi16(a.red, b.red), _mm256_add_epi16(a.green, b.green),
          _mm256_add_epi16(a.blue, b.blue)};
}

// Channels in bits 0-4 (each at most 31) back into one pixel.
ZEB_AVX2 __m256i Join(Channels c) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(c.red, 10), _mm256_slli_epi16(c.green, 5)), c.blue);
}

// Each kernel hands the last 0-15 pixels to the SSE2 kernel, which finishes with the table.
ZEB_AVX2 void SatAddAvx2(Rgb555* d, const Rgb555* s, int32_t n) {
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) Store(d + i, SatAdd16(Load(d + i), Load(s + i)));
  kSse2Kernels.satAdd(d + i, s + i, n - i);
}

// The faded source is at most 31 per channel (level <= 30), so one clamp after the sum serves.
ZEB_AVX2 void FadeAddAvx2(Rgb555* d, const Rgb555* s, int32_t n, int32_t level) {
  const __m256i multiplier = Splat(FadeMultiplier(level));
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    Channels faded = FadeAt5(SplitAt5(Load(s + i)), multiplier);
    Store(d + i, Join(Min31(Sum(SplitLow(Load(d + i)), faded))));
  }
  kSse2Kernels.fadeAdd(d + i, s + i, n - i, level);
}

// The level differs per lane: l x c first (at most 961), then divided by 30 with a multiply-high.
ZEB_AVX2 void ShadeAvx2(Rgb555* d, const Rgb555* mask, int32_t n) {
  const __m256i divide = Splat(kDivide30Multiplier), low = Splat(31);
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i level = _mm256_and_si256(Load(mask + i), low);
    Channels c = SplitLow(Load(d + i));
    Channels faded = {_mm256_mulhi_epu16(_mm256_mullo_epi16(c.red, level), divide),
                      _mm256_mulhi_epu16(_mm256_mullo_epi16(c.green, level), divide),
                      _mm256_mulhi_epu16(_mm256_mullo_epi16(c.blue, level), divide)};
    Store(d + i, Join(Min31(faded)));
  }
  kSse2Kernels.shade(d + i, mask + i, n - i);
}

ZEB_AVX2 void FadeAvx2(Rgb555* d, int32_t n, int32_t level) {
  const __m256i multiplier = Splat(FadeMultiplier(level));
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) Store(d + i, Join(Min31(FadeAt5(SplitAt5(Load(d + i)), multiplier))));
  kSse2Kernels.fade(d + i, n - i, level);
}

// At levels 0 and 31 one side is black, so the clamp after the sum matches the table's clamp.
ZEB_AVX2 void CrossFadeAvx2(Rgb555* d, const Rgb555* q, int32_t n, int32_t level) {
  const __m256i own = Splat(FadeMultiplier(level)), other = Splat(FadeMultiplier(31 - level));
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    Channels mine = FadeAt5(SplitAt5(Load(d + i)), own);
    Channels theirs = FadeAt5(SplitAt5(Load(q + i)), other);
    Store(d + i, Join(Min31(Sum(mine, theirs))));
  }
  kSse2Kernels.crossFade(d + i, q + i, n - i, level);
}

}  // namespace

const ComposeKernels kAvx2Kernels = {SatAddAvx2, FadeAddAvx2, ShadeAvx2, FadeAvx2, CrossFadeAvx2};
#endif
