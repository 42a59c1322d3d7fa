// The SSE2 span kernels. Coordinates: two points per register in double, the rounding done by the biased sum. Texels: the sixteen texel indices
// of a block at once. Only bits 8-15 of a coordinate select a texel and adding modulo 2^32
// never carries down into them, so the coordinates fit 16-bit lanes: lane k holds the low half
// of start + k x step.
#include "video/simd_target.h"
#if defined(ZEB_SIMD_SSE2)
#include <emmintrin.h>

#include "raster/fill_internal.h"
#include "raster/fill_simd.h"

void SpanCoordsSse2(const float* pu, const float* pv, const float* pw, uint32_t* u, uint32_t* v, int32_t count) {
  const __m128d one = _mm_set1_pd(1.0), bias = _mm_set1_pd(kRoundingBias), limit = _mm_set1_pd(kRoundingLimit);
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  auto load = [](const float* f) { return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(f)))); };
  for (int32_t i = 0; i < count; i += 2) {
    const __m128d r = _mm_div_pd(one, load(pw + i));
    const __m128d cu = _mm_mul_pd(load(pu + i), r), cv = _mm_mul_pd(load(pv + i), r);
    // Both products of both points below 2^51 (NaN compares false): the fast way.
    const __m128d inRange =
        _mm_and_pd(_mm_cmplt_pd(_mm_and_pd(cu, magnitude), limit), _mm_cmplt_pd(_mm_and_pd(cv, magnitude), limit));
    if (_mm_movemask_pd(inRange) != 3) {
      SpanCoordsScalar(pu + i, pv + i, pw + i, u + i, v + i, 2);
      continue;
    }
    // The low 32 bits of each biased 64-bit lane, side by side.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(u + i),
                     _mm_shuffle_epi32(_mm_castpd_si128(_mm_add_pd(cu, bias)), _MM_SHUFFLE(3, 1, 2, 0)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(v + i),
                     _mm_shuffle_epi32(_mm_castpd_si128(_mm_add_pd(cv, bias)), _MM_SHUFFLE(3, 1, 2, 0)));
  }
}

void TexelSpanSse2(Rgb555* dest, const Rgb555* page, const uint32_t* pu, const uint32_t* pv, int32_t n) {
  const __m128i low = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), high = _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i rowBits = _mm_set1_epi16(static_cast<short>(0xFF00));
  for (int32_t b = 0; n > 0; n -= 16, dest += 16, ++b) {
    const __m128i u = _mm_set1_epi16(static_cast<short>(pu[b])), v = _mm_set1_epi16(static_cast<short>(pv[b]));
    const __m128i du = _mm_set1_epi16(static_cast<short>(BlockStep(pu, b)));
    const __m128i dv = _mm_set1_epi16(static_cast<short>(BlockStep(pv, b)));
    auto index = [&](__m128i k) {
      return _mm_or_si128(_mm_and_si128(_mm_add_epi16(v, _mm_mullo_epi16(k, dv)), rowBits),
                          _mm_srli_epi16(_mm_add_epi16(u, _mm_mullo_epi16(k, du)), 8));
    };
    GatherTexels(dest, page, index(low), index(high), n);
  }
}
#endif
