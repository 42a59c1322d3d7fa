// The rasteriser's process-wide working state: the two matrices of the frame being drawn, the
// depth sort's counters and the transform kernel in use.
#include <cstring>

#include "raster/raster.h"
#include "raster/raster_internal.h"

Matrix ViewMatrix = {};
Matrix ObjectMatrix = {};
int32_t sortCount = 0;
uint32_t SortHistogram[256] = {};
uint32_t SortByteCounts[4][256] = {};
uint32_t SortQuarterStart[4][256] = {};
TransformKernel ActiveTransformKernel = nullptr;

void ResetRaster() {
  ViewMatrix = {};
  ObjectMatrix = {};
  sortCount = 0;
  std::memset(SortHistogram, 0, sizeof SortHistogram);
  std::memset(SortByteCounts, 0, sizeof SortByteCounts);
  std::memset(SortQuarterStart, 0, sizeof SortQuarterStart);
  ActiveTransformKernel = nullptr;
  ResetParticles();
}
