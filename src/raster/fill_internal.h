#pragma once
// The fillers' span kernels, one set per instruction set, and what the set-up hands them. The
// set-up, clipping and edge walking (fill.cpp) are shared; only the texel loop differs.
#include <cstdint>

#include "video/compose_simd.h"
#include "video/pixel.h"

// One 16-pixel block of a span: the exact 8.8 texture coordinates at its first pixel and the
// per-pixel steps to the exact coordinates 16 pixels on. Only bits 8-15 of a coordinate select
// a texel, so the coordinates are kept modulo 2^32 (unsigned) and wrap like the page does.
struct SpanBlock {
  uint32_t u, v;
  int32_t du, dv;
};
static_assert(sizeof(SpanBlock) == 16);

// The widest span is 320 pixels: 20 whole blocks.
inline constexpr int kMaxSpanBlocks = kFrameWidth / 16;

// dest[k] = page[texel of pixel k] for k = 0 .. n - 1, pixel k lying in block k / 16.
using TexelSpanKernel = void (*)(Rgb555* dest, const Rgb555* page, const SpanBlock* blocks, int32_t n);

struct FillKernels {
  TexelSpanKernel texels;
  const ComposeKernels* blend;  // its satAdd adds the additive filler's span to the frame row
};

void TexelSpanScalar(Rgb555* dest, const Rgb555* page, const SpanBlock* blocks, int32_t n);
#if defined(__x86_64__)
void TexelSpanSse2(Rgb555* dest, const Rgb555* page, const SpanBlock* blocks, int32_t n);
void TexelSpanAvx2(Rgb555* dest, const Rgb555* page, const SpanBlock* blocks, int32_t n);
#endif

// The texel of coordinates (u, v): row bits 8-15 of v, column bits 8-15 of u.
constexpr uint32_t TexelIndex(uint32_t u, uint32_t v) { return (v & 0xFF00u) | ((u >> 8) & 0xFFu); }
