// The rasteriser's working state back to the start, for the tests: the top of the folder, so it
// reaches down into every file's state and nothing below calls it.
#include <cstring>

#include "raster/raster.h"
#include "raster/raster_internal.h"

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
