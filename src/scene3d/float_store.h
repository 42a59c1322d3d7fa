#pragma once
// Storing a double-precision intermediate into a float of a scene record. Values beyond the
// float range saturate at the largest finite float instead of becoming infinities (a double to
// float conversion out of range is not even defined), so no track, quaternion or matrix built
// from finite data ever holds one.
#include <limits>

#include "scene3d/scene.h"

inline float StoreFloat(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  return static_cast<float>(v > kMax ? kMax : (v < -kMax ? -kMax : v));
}
