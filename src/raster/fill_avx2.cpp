// The AVX2 span kernels: four points per register for the coordinates, the sixteen texel
// indices of a block in one register (16-bit lanes, as in the SSE2 kernel). The hardware
// gather measured slower than fetching the texels one by one. The Release build targets plain
// x86-64, so each function carries its own target attribute and only runs after the processor
// was seen to support AVX2.
#include "video/simd_target.h"
#if defined(ZEB_SIMD_AVX2)
#include <immintrin.h>

#include "raster/fill_internal.h"
#include "raster/fill_simd.h"

#define ZEB_AVX2 __attribute__((target("avx2")))

ZEB_AVX2 void SpanCoordsAvx2(const float* pu, const float* pv, const float* pw, uint32_t* u, uint32_t* v,
                             int32_t count) {
  const __m256d one = _mm256_set1_pd(1.0), bias = _mm256_set1_pd(kRoundingBias), limit = _mm256_set1_pd(kRoundingLimit);
  const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  // The low 32 bits of each 64-bit lane into the low 128 bits.
  const __m256i lowHalves = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  for (int32_t i = 0; i < count; i += 4) {
    const __m256d r = _mm256_div_pd(one, _mm256_cvtps_pd(_mm_load_ps(pw + i)));
    const __m256d cu = _mm256_mul_pd(_mm256_cvtps_pd(_mm_load_ps(pu + i)), r);
    const __m256d cv = _mm256_mul_pd(_mm256_cvtps_pd(_mm_load_ps(pv + i)), r);
    const __m256d inRange = _mm256_and_pd(_mm256_cmp_pd(_mm256_and_pd(cu, magnitude), limit, _CMP_LT_OQ),
                                          _mm256_cmp_pd(_mm256_and_pd(cv, magnitude), limit, _CMP_LT_OQ));
    if (_mm256_movemask_pd(inRange) != 15) {
      SpanCoordsScalar(pu + i, pv + i, pw + i, u + i, v + i, 4);
      continue;
    }
    const __m256i ru = _mm256_permutevar8x32_epi32(_mm256_castpd_si256(_mm256_add_pd(cu, bias)), lowHalves);
    const __m256i rv = _mm256_permutevar8x32_epi32(_mm256_castpd_si256(_mm256_add_pd(cv, bias)), lowHalves);
    _mm_store_si128(reinterpret_cast<__m128i*>(u + i), _mm256_castsi256_si128(ru));
    _mm_store_si128(reinterpret_cast<__m128i*>(v + i), _mm256_castsi256_si128(rv));
  }
}

ZEB_AVX2 void TexelSpanAvx2(Rgb555* dest, const Rgb555* page, const uint32_t* pu, const uint32_t* pv, int32_t n) {
  const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m256i rowBits = _mm256_set1_epi16(static_cast<short>(0xFF00));
  for (int32_t b = 0; n > 0; n -= 16, dest += 16, ++b) {
    const __m256i u = _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(pu[b])),
                                       _mm256_mullo_epi16(lane, _mm256_set1_epi16(static_cast<short>(BlockStep(pu, b)))));
    const __m256i v = _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(pv[b])),
                                       _mm256_mullo_epi16(lane, _mm256_set1_epi16(static_cast<short>(BlockStep(pv, b)))));
    const __m256i index = _mm256_or_si256(_mm256_and_si256(v, rowBits), _mm256_srli_epi16(u, 8));
    GatherTexels(dest, page, _mm256_castsi256_si128(index), _mm256_extracti128_si256(index, 1), n);
  }
}
#endif
