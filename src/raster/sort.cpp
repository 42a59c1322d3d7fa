// The depth sort: every face of the unnumbered objects gets a key from its summed camera-space
// depth, and a stable least-significant-byte radix sort orders the face list by the key's bits
// read as an unsigned number.
#include <bit>
#include <cstring>

#include "raster/raster.h"
#include "raster/raster_internal.h"

namespace {

// The four byte histograms of the list's keys, in one pass over it.
void CountKeyBytes(const uint32_t* list, const uint32_t* keys, int32_t n) {
  std::memset(SortByteCounts, 0, sizeof SortByteCounts);
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t key = keys[list[i]];
    ++SortByteCounts[0][key & 255];
    ++SortByteCounts[1][(key >> 8) & 255];
    ++SortByteCounts[2][(key >> 16) & 255];
    ++SortByteCounts[3][key >> 24];
  }
}

// A byte that every key shares leaves a stable pass's order as it is, so the pass is skipped.
bool ByteIsShared(const uint32_t* counts, int32_t n) {
  for (int32_t b = 0; b < 256; ++b) {
    if (counts[b] != 0) return counts[b] == static_cast<uint32_t>(n);
  }
  return true;
}

// One stable counting pass on byte `shift` / 8 of the keys, from `source` into `dest`.
void SortPass(const uint32_t* source, uint32_t* dest, const uint32_t* keys, int32_t n, int shift,
              const uint32_t* counts) {
  uint32_t sum = 0;
  for (int32_t b = 0; b < 256; ++b) {  // exclusive prefix sums
    SortHistogram[b] = sum;
    sum += counts[b];
  }
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t face = source[i];
    dest[SortHistogram[(keys[face] >> shift) & 255]++] = face;
  }
}

}  // namespace

uint32_t DepthKeyOf(const Point3* view, const Face& face) {
  const double sum = static_cast<double>(view[face.a / kRecordBytes].z) + view[face.b / kRecordBytes].z +
                     view[face.c / kRecordBytes].z + 10000.0;
  return std::bit_cast<uint32_t>(RoundToFloat(sum));
}

void AppendFaces(const SceneObject& object) {
  Scene3D& scene = *ActiveScene;
  const Point3* view = scene.viewVertices.data();
  const int32_t first = object.faceOffset / kRecordBytes;
  for (int32_t j = 0; j < object.faceCount; ++j) {
    const int32_t f = first + j;
    scene.sortBufC[f] = DepthKeyOf(view, scene.faces[f]);
    scene.sortBufA[sortCount++] = static_cast<uint32_t>(f);
  }
}

void SortFaces() {
  Scene3D& scene = *ActiveScene;
  const int32_t n = sortCount;
  const uint32_t* keys = scene.sortBufC.data();
  uint32_t* lists[2] = {scene.sortBufA.data(), scene.sortBufB.data()};
  int source = 0;
  CountKeyBytes(lists[0], keys, n);
  for (int pass = 0; pass < 4; ++pass) {
    if (ByteIsShared(SortByteCounts[pass], n)) continue;
    SortPass(lists[source], lists[source ^ 1], keys, n, pass * 8, SortByteCounts[pass]);
    source ^= 1;
  }
  if (source != 0) std::memcpy(lists[0], lists[1], static_cast<size_t>(n) * sizeof(uint32_t));
}
