#pragma once
// What the transform, the face set-up, the sort and the pipeline share: the exact conversions
// of the projection, the face drivers' seam to the fillers, and the choice of transform kernel.
#include <cstdint>
#include <limits>

#include "scene3d/scene.h"
#include "video/compose_simd.h"

// 1.5 x 2^36: a double in [2^36, 2^37) has exactly 16 fraction bits, so adding this bias (plus
// the screen centre, which the scene's centreXBias and centreYBias hold) to a pixel position
// rounds it to 16.16, ties to even, in the one addition.
inline constexpr double kFixedBias = 103079215104.0;

// The 16.16 value of `biased`, a pixel position plus a centre bias. A position outside the 32-bit
// range saturates, and NaN gives the most negative value: both lie far off every edge of the
// frame, where the particle plotter and the face drivers' range check reject them.
inline int32_t FixedFromBiased(double biased) {
  const double fixed = (biased - kFixedBias) * 65536.0;  // exact while in range
  if (fixed >= -2147483648.0 && fixed <= 2147483647.0) return static_cast<int32_t>(fixed);
  return fixed > 0.0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
}

// A double rounded to a float, overflowing to an infinity as the hardware store does, but
// without leaving the range the language defines. The limit is the midpoint between the largest
// float and 2^128, which rounds (to even) up to infinity.
inline float RoundToFloat(double v) {
  constexpr double kOverflow = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
  if (v >= kOverflow) return std::numeric_limits<float>::infinity();
  if (v <= -kOverflow) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

// The face drivers hand the fillers only vertices within this distance of the origin (16.16):
// 8192 pixels, so differences of two screen positions fit 32 bits with room to spare. A face
// with a vertex beyond it is cut against planes just outside the frame instead.
inline constexpr int32_t kFillerLimit = 8192 * 65536;

// One of the two fillers (or, in the tests, a recorder of what a filler would be given).
using TriangleFiller = void (*)(const Face& face);

// The back-face test, the near-plane cases and, for faces reaching past kFillerLimit, the cut
// against the guard planes, ending in `fill` once or more. DrawFaceOpaque and DrawFaceAdditive
// are this with the opaque and additive fillers.
void DrawFaceWith(const Face& face, TriangleFiller fill);

// The depth key of a face: the summed camera-space depths plus 10000, rounded once to a float,
// as the bits the sort compares.
uint32_t DepthKeyOf(const Point3* view, const Face& face);

// The depth sort's other counters: the four byte histograms of the whole list, and in each pass
// those of the four quarters of the list, then their next positions.
extern uint32_t SortByteCounts[4][256];
extern uint32_t SortQuarterStart[4][256];

// The transform kernels: each does what TransformVertices documents for records [0, count) of
// the three arrays, with the active scene's projection constants, and agrees bit for bit with the
// others. They follow the compositing kernels' choice of instruction set (ComposePath).
using TransformKernel = void (*)(const Matrix& matrix, const Point3* source, Point3* cameraOut,
                                 ProjectedVertex* projectedOut, int32_t count);
void TransformScalar(const Matrix& matrix, const Point3* source, Point3* cameraOut,
                     ProjectedVertex* projectedOut, int32_t count);
#if defined(ZEB_SIMD_SSE2)
void TransformSse2(const Matrix& matrix, const Point3* source, Point3* cameraOut,
                   ProjectedVertex* projectedOut, int32_t count);
#endif
#if defined(ZEB_SIMD_AVX2)
void TransformAvx2(const Matrix& matrix, const Point3* source, Point3* cameraOut,
                   ProjectedVertex* projectedOut, int32_t count);
#endif
extern TransformKernel ActiveTransformKernel;  // null: the best path, chosen on first use
// Returns false (and changes nothing) when the processor cannot run the path.
bool SelectTransformPath(ComposePath path);

// The projection constants the kernels read, taken from the active scene (the defaults of a
// scene before any is active).
struct Projection {
  float scale, yScale;
  double centreXBias, centreYBias;
};
Projection CurrentProjection();
