// The AVX2 texel kernel: the sixteen coordinates of a block in one register, 16-bit lanes as in
// the SSE2 kernel. The Release build targets plain x86-64, so the function carries its own
// target attribute and only runs after the processor was seen to support AVX2.
#if defined(__x86_64__)
#include <immintrin.h>

#include "raster/fill_internal.h"

__attribute__((target("avx2"))) void TexelSpanAvx2(Rgb555* dest, const Rgb555* page, const SpanBlock* blocks,
                                                   int32_t n) {
  const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m256i rowBits = _mm256_set1_epi16(static_cast<short>(0xFF00));
  alignas(32) uint16_t index[16];
  for (; n > 0; n -= 16, dest += 16, ++blocks) {
    const __m256i u = _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(blocks->u)),
                                       _mm256_mullo_epi16(lane, _mm256_set1_epi16(static_cast<short>(blocks->du))));
    const __m256i v = _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(blocks->v)),
                                       _mm256_mullo_epi16(lane, _mm256_set1_epi16(static_cast<short>(blocks->dv))));
    _mm256_store_si256(reinterpret_cast<__m256i*>(index),
                       _mm256_or_si256(_mm256_and_si256(v, rowBits), _mm256_srli_epi16(u, 8)));
    const int32_t m = n < 16 ? n : 16;
    for (int32_t k = 0; k < m; ++k) dest[k] = page[index[k]];
  }
}
#endif
