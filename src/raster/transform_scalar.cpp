// The plain transform kernel: object (or world) space into camera space with one matrix, then
// the perspective division and the 16.16 screen position of every point in front of the camera.
// It is the definition; the SSE2 and AVX2 kernels in transform_simd.cpp reproduce it bit for bit
// and use it for the records left over after their groups of four.
#include <cmath>

#include "raster/raster.h"
#include "raster/raster_internal.h"

namespace {

// One row of the matrix applied to p: the three products are exact in double, the sums are
// taken left to right and the result is rounded to a float once.
float Row(const float* row, float tx, const Point3& p) {
  const double sum = static_cast<double>(row[0]) * p.x + static_cast<double>(row[1]) * p.y +
                     static_cast<double>(row[2]) * p.z + tx;
  return RoundToFloat(sum);
}

}  // namespace

Projection CurrentProjection() {
  if (ActiveScene == nullptr) {
    const Scene3D defaults;
    return {CurrentProjScale, defaults.yScale, defaults.centreXBias, defaults.centreYBias};
  }
  return {CurrentProjScale, ActiveScene->yScale, ActiveScene->centreXBias, ActiveScene->centreYBias};
}

void TransformScalar(const Matrix& matrix, const Point3* source, Point3* cameraOut,
                     ProjectedVertex* projectedOut, int32_t count) {
  const float* m = matrix.m;
  const Projection proj = CurrentProjection();
  for (int32_t i = 0; i < count; ++i) {
    const Point3 p = source[i];
    const Point3 c = {Row(m, m[9], p), Row(m + 3, m[10], p), Row(m + 6, m[11], p)};
    cameraOut[i] = c;
    // Behind the camera (negative zero included): the projected record keeps what it held.
    if (std::signbit(c.z)) continue;
    const float s = proj.scale / c.z;  // exact in float, as the double quotient rounded once
    ProjectedVertex& out = projectedOut[i];
    out.scale = s;
    out.x = FixedFromBiased(static_cast<double>(s) * c.x + proj.centreXBias);
    out.y = FixedFromBiased(static_cast<double>(s) * proj.yScale * c.y + proj.centreYBias);
  }
}
