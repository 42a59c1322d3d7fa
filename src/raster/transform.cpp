// Vertex transform and projection: TransformVertices hands the records to the kernel of the
// instruction set in use, chosen once from what the processor offers unless one was selected.
// The kernels (transform_scalar.cpp, transform_simd.cpp) lie below it and agree bit for bit.
#include "raster/raster.h"
#include "raster/raster_internal.h"
#include "video/compose_simd.h"

TransformKernel ActiveTransformKernel = nullptr;

namespace {

TransformKernel KernelOf(ComposePath path) {
#if defined(ZEB_SIMD_AVX2)
  if (path == ComposePath::Avx2) return TransformAvx2;
#endif
#if defined(ZEB_SIMD_SSE2)
  if (path == ComposePath::Sse2) return TransformSse2;
#endif
  (void)path;
  return TransformScalar;
}

}  // namespace

bool SelectTransformPath(ComposePath path) {
  if (!ComposePathAvailable(path)) return false;
  ActiveTransformKernel = KernelOf(path);
  return true;
}

void TransformVertices(const Matrix& matrix, const Point3* source, Point3* cameraOut,
                       ProjectedVertex* projectedOut, int32_t firstOffset, int32_t count) {
  if (count <= 0) return;
  if (ActiveTransformKernel == nullptr) ActiveTransformKernel = KernelOf(BestComposePath());
  const int32_t first = firstOffset / kRecordBytes;
  ActiveTransformKernel(matrix, source + first, cameraOut + first, projectedOut + first, count);
}
