// The SSE2 texel kernel: the sixteen coordinates of a block at once. Only bits 8-15 of a
// coordinate select a texel and adding modulo 2^32 never carries down into them, so the
// coordinates fit 16-bit lanes: lane k holds the low half of start + k x step.
#if defined(__x86_64__)
#include <emmintrin.h>

#include "raster/fill_internal.h"

void TexelSpanSse2(Rgb555* dest, const Rgb555* page, const SpanBlock* blocks, int32_t n) {
  const __m128i low = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), high = _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i rowBits = _mm_set1_epi16(static_cast<short>(0xFF00));
  alignas(16) uint16_t index[16];
  for (; n > 0; n -= 16, dest += 16, ++blocks) {
    const __m128i u = _mm_set1_epi16(static_cast<short>(blocks->u)), v = _mm_set1_epi16(static_cast<short>(blocks->v));
    const __m128i du = _mm_set1_epi16(static_cast<short>(blocks->du)), dv = _mm_set1_epi16(static_cast<short>(blocks->dv));
    const __m128i u0 = _mm_add_epi16(u, _mm_mullo_epi16(low, du)), u1 = _mm_add_epi16(u, _mm_mullo_epi16(high, du));
    const __m128i v0 = _mm_add_epi16(v, _mm_mullo_epi16(low, dv)), v1 = _mm_add_epi16(v, _mm_mullo_epi16(high, dv));
    _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_or_si128(_mm_and_si128(v0, rowBits), _mm_srli_epi16(u0, 8)));
    _mm_store_si128(reinterpret_cast<__m128i*>(index + 8), _mm_or_si128(_mm_and_si128(v1, rowBits), _mm_srli_epi16(u1, 8)));
    const int32_t m = n < 16 ? n : 16;
    for (int32_t k = 0; k < m; ++k) dest[k] = page[index[k]];
  }
}
#endif
