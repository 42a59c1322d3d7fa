#pragma once
// The span kernels behind the compositing primitives, one set per instruction set. Each kernel
// works on n consecutive pixels and handles any n (the wide kernels hand their remainder to the
// narrower ones), loads and stores unaligned, and agrees bit for bit with the others.
#include <cstdint>

#include "show/pixel.h"
#include "video/simd_target.h"

struct ComposeKernels {
  // d[i] = SatAdd(d[i], s[i]).
  void (*satAdd)(Rgb555* d, const Rgb555* s, int32_t n);
  // d[i] = SatAdd(d[i], Fade(s[i], level)), level 0..30.
  void (*fadeAdd)(Rgb555* d, const Rgb555* s, int32_t n, int32_t level);
  // d[i] = Fade(d[i], blue field of mask[i]).
  void (*shade)(Rgb555* d, const Rgb555* mask, int32_t n);
  // d[i] = Fade(d[i], level), level 0..31.
  void (*fade)(Rgb555* d, int32_t n, int32_t level);
  // Per channel min(31, Fade(d[i], level) + Fade(q[i], 31 - level)), level 0..31.
  void (*crossFade)(Rgb555* d, const Rgb555* q, int32_t n, int32_t level);
};

enum class ComposePath : int32_t { Scalar, Sse2, Avx2 };

// The table-driven kernels; they read the FadeTable, so it must be built first.
extern const ComposeKernels kScalarKernels;
#if defined(ZEB_SIMD_SSE2)
extern const ComposeKernels kSse2Kernels;
#endif
#if defined(ZEB_SIMD_AVX2)
extern const ComposeKernels kAvx2Kernels;
#endif

// The kernels the primitives use; chosen on first use (the widest the processor runs) unless a
// path was selected.
extern const ComposeKernels* ActiveComposeKernels;

bool ComposePathAvailable(ComposePath path);
ComposePath BestComposePath();
// Returns false (and changes nothing) when the processor cannot run the path.
bool SelectComposePath(ComposePath path);
ComposePath ActiveComposePath();
// FadeTable zeroed (not yet built) and the kernel choice back to automatic.
void ResetCompose();

// Fade multiplier for channels held at bits 5-9 (value c << 5): the high half of the 16-bit
// product (c << 5) x FadeMultiplier(l) is exactly floor(l x c / 30) for l and c 0..31, because
// the rounding-up error of the multiplier stays below 31 x 32 / 65536 < 1 / 30.
constexpr int32_t FadeMultiplier(int32_t level) { return (level * 2048 + 29) / 30; }
// The same for a channel held at bits 0-4 multiplied by its level first (n = l x c, at most
// 961): the high half of n x 2185 is floor(n / 30).
inline constexpr int32_t kDivide30Multiplier = 2185;
