#pragma once
// The texel fetch shared by the SSE2 and AVX2 kernels: sixteen texel indices in two registers
// of 16-bit lanes, the texels stored to the destination. Inline only: each kernel compiles it
// for its own instruction set.
#include "video/simd_target.h"
#if defined(ZEB_SIMD_SSE2)
#include <emmintrin.h>

#include <cstdint>

#include "show/pixel.h"

#define ZEB_INLINE inline __attribute__((always_inline))

// Lane K onwards of one register of indices; K is a constant for the extract instruction.
template <int K>
ZEB_INLINE void GatherLanes(Rgb555* d, const Rgb555* page, __m128i index) {
  d[K] = page[_mm_extract_epi16(index, K)];
  if constexpr (K < 7) GatherLanes<K + 1>(d, page, index);
}

// The first min(n, 16) texels of a block.
ZEB_INLINE void GatherTexels(Rgb555* d, const Rgb555* page, __m128i first, __m128i second, int32_t n) {
  if (n >= 16) {
    GatherLanes<0>(d, page, first);
    GatherLanes<0>(d + 8, page, second);
    return;
  }
  alignas(16) uint16_t index[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(index), first);
  _mm_store_si128(reinterpret_cast<__m128i*>(index + 8), second);
  for (int32_t k = 0; k < n; ++k) d[k] = page[index[k]];
}

#undef ZEB_INLINE
#endif
