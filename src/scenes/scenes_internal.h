#pragma once
// What the title and browser files share: small numeric helpers, kept inline because the
// browser's orbit loop calls them twice per dot, and the release of a loaded picture.
#include <cstdint>

#include "show/pixel.h"

// Frees a picture the pack loaders returned (std::malloc storage; null is fine) and clears the
// pointer.
void ReleasePicture(Rgb555*& picture);
// Frees a scene's 3D scene (no longer the active scene then; the 3D state is reset only when it
// was) and clears the pointer; null is fine.
struct Scene3D;
void ReleaseScene(Scene3D*& scene);

// 1.5 x 2^23: adding it to a float of magnitude below 2^22 leaves no fraction bits, so the
// addition itself rounds to an integer, ties to even in the default rounding mode; subtracting
// it again is exact. This is what std::nearbyint does, without the library call.
inline constexpr float kRoundingBias = 12582912.0f;
inline constexpr float kRoundableLimit = 4194304.0f;  // 2^22

// Nearest integer, ties to even, as a float. Only for |value| < kRoundableLimit.
inline float RoundTiesToEven(float value) {
  const float biased = value + kRoundingBias;
  return biased - kRoundingBias;
}

// Truncation toward zero of a double that may be out of range, NaN included: such a value
// gives `fallback`, so no conversion is ever undefined.
inline int64_t TruncToInt64(double value, int64_t fallback) {
  // 2^62 bounds every value any scene computes and keeps the conversion well inside int64.
  constexpr double kLimit = 4611686018427387904.0;
  if (!(value > -kLimit && value < kLimit)) return fallback;
  return static_cast<int64_t>(value);
}

// A level for the fade primitives from a wide value: they treat everything above 31 as 31 (or as
// "unchanged") and everything below 0 alike, so clamping to -1..32 keeps the meaning.
inline int32_t NarrowLevel(int64_t level) {
  if (level < -1) return -1;
  if (level > 32) return 32;
  return static_cast<int32_t>(level);
}

// Red 5, green 2, blue 1: the colour added at each orbit dot.
inline constexpr Rgb555 kBrowserDotColour = 0x1441;
