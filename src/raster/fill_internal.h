#pragma once
// The fillers' span kernels, one set per instruction set, and what the set-up hands them. The
// set-up, clipping and edge walk (fill.cpp) are shared; the kernels turn a span's U, V, W at
// every 16th pixel into exact texture coordinates and those into texels.
#include <cstdint>

#include "show/pixel.h"
#include "video/compose_simd.h"

// A span of n pixels has (n + 15) / 16 blocks of 16 pixels and one point more than blocks:
// point b is the span's first pixel + 16 b. The widest span, 320 pixels, has 21 points; a span
// takes room for 24 so that a kernel may work four points at a time.
inline constexpr int kSpanPoints = 24;

// U, V, W at a point of a span, or their step per 16 pixels.
struct SpanAttrs {
  float u, v, w;
};

// A triangle's spans keep their points in one list (SpanPoints, fill.cpp), each span's from a
// multiple of 4 on, so a kernel may work four points at a time.
//
// The exact 8.8 coordinates of points 0 .. count - 1 (count a multiple of 4):
// u = round(U x r), v = round(V x r) with r = 1 / W in double, modulo 2^32. Only bits 8-15
// select a texel, and the page wraps the same way.
using SpanCoordKernel = void (*)(const float* pu, const float* pv, const float* pw, uint32_t* u, uint32_t* v,
                                 int32_t count);
// dest[k] for k = 0 .. n - 1: pixel k lies in block b = k / 16, whose per-pixel steps are a
// sixteenth (rounded down) of the difference between points b + 1 and b.
using TexelSpanKernel = void (*)(Rgb555* dest, const Rgb555* page, const uint32_t* u, const uint32_t* v,
                                 int32_t n);

struct FillKernels {
  SpanCoordKernel coords;
  TexelSpanKernel texels;
  const ComposeKernels* blend;  // its satAdd adds the additive filler's span to the frame row
};

void SpanCoordsScalar(const float* pu, const float* pv, const float* pw, uint32_t* u, uint32_t* v, int32_t count);
void TexelSpanScalar(Rgb555* dest, const Rgb555* page, const uint32_t* u, const uint32_t* v, int32_t n);
#if defined(ZEB_SIMD_SSE2)
void SpanCoordsSse2(const float* pu, const float* pv, const float* pw, uint32_t* u, uint32_t* v, int32_t count);
void TexelSpanSse2(Rgb555* dest, const Rgb555* page, const uint32_t* u, const uint32_t* v, int32_t n);
#endif
#if defined(ZEB_SIMD_AVX2)
void SpanCoordsAvx2(const float* pu, const float* pv, const float* pw, uint32_t* u, uint32_t* v, int32_t count);
void TexelSpanAvx2(Rgb555* dest, const Rgb555* page, const uint32_t* u, const uint32_t* v, int32_t n);
#endif

// round(x) to the nearest integer, ties to even, modulo 2^32; 0 for NaN and infinities. The
// wide kernels take this way for any point whose product reaches 2^51.
uint32_t RoundWrap(double x);
// The sum with 1.5 x 2^52 has a unit last place below 2^51 in magnitude, so its low 32 mantissa
// bits are the rounded value modulo 2^32.
inline constexpr double kRoundingBias = 6755399441055744.0;
inline constexpr double kRoundingLimit = 2251799813685248.0;  // 2^51

// The texel of coordinates (u, v): row bits 8-15 of v, column bits 8-15 of u.
constexpr uint32_t TexelIndex(uint32_t u, uint32_t v) { return (v & 0xFF00u) | ((u >> 8) & 0xFFu); }
// Per-pixel step of block b: the difference modulo 2^32, then an arithmetic shift.
constexpr int32_t BlockStep(const uint32_t* c, int32_t b) { return static_cast<int32_t>(c[b + 1] - c[b]) >> 4; }
