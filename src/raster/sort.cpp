// The depth sort: every face of the unnumbered objects gets a key from its summed camera-space
// depth, and a stable least-significant-byte radix sort orders the face list by the key's bits
// read as an unsigned number.
#include <bit>
#include <cstring>

#include "raster/raster.h"
#include "raster/raster_internal.h"

namespace {

// The list is worked on as two halves side by side, each with its own counters, so that runs of
// equal bytes make two independent chains of counter updates instead of one. The first half's
// entries of a byte value go before the second half's, so each pass stays a stable counting
// sort and the order is the one a single sweep gives.

// The four byte histograms of the whole list, in one sweep: they do not depend on its order.
void CountAllBytes(const uint32_t* list, const uint32_t* keys, int32_t n) {
  std::memset(SortByteCounts, 0, sizeof SortByteCounts);
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t key = keys[list[i]];
    ++SortByteCounts[0][key & 255];
    ++SortByteCounts[1][(key >> 8) & 255];
    ++SortByteCounts[2][(key >> 16) & 255];
    ++SortByteCounts[3][key >> 24];
  }
}

// Whether every entry has the same byte: a stable pass would leave the list as it is.
bool ByteIsShared(const uint32_t* counts, int32_t n) {
  for (int32_t b = 0; b < 256; ++b) {
    if (counts[b] != 0) return counts[b] == static_cast<uint32_t>(n);
  }
  return true;
}

// The counts of byte `shift` / 8 over the first half of the list into SortHistogram, and over
// the second half, the whole list's counts `all` less those, into SortUpperHalfStart.
void CountHalves(const uint32_t* list, const uint32_t* keys, int32_t n, int shift, const uint32_t* all) {
  std::memset(SortHistogram, 0, sizeof SortHistogram);
  const int32_t half = n / 2;
  for (int32_t i = 0; i < half; ++i) ++SortHistogram[(keys[list[i]] >> shift) & 255];
  for (int32_t b = 0; b < 256; ++b) SortUpperHalfStart[b] = all[b] - SortHistogram[b];
}

// The counters into the halves' first positions: byte value b of the first half starts after
// every entry with a smaller byte, that of the second half after the first half's entries of b.
void StartPositions() {
  uint32_t sum = 0;
  for (int32_t b = 0; b < 256; ++b) {
    const uint32_t lower = SortHistogram[b], upper = SortUpperHalfStart[b];
    SortHistogram[b] = sum;
    SortUpperHalfStart[b] = sum + lower;
    sum += lower + upper;
  }
}

// The lists and keys never overlap the counters, which __restrict lets the compiler rely on.
void Scatter(const uint32_t* __restrict source, uint32_t* __restrict dest, const uint32_t* __restrict keys,
             int32_t n, int shift) {
  const int32_t half = n / 2;
  for (int32_t i = 0; i < half; ++i) {
    const uint32_t lower = source[i], upper = source[half + i];
    dest[SortHistogram[(keys[lower] >> shift) & 255]++] = lower;
    dest[SortUpperHalfStart[(keys[upper] >> shift) & 255]++] = upper;
  }
  if (n & 1) {
    const uint32_t last = source[n - 1];
    dest[SortUpperHalfStart[(keys[last] >> shift) & 255]++] = last;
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
  const Face* faces = scene.faces.data();
  uint32_t* keys = scene.sortBufC.data();
  // The list's end is kept in a local: stores into the uint32_t buffers could alias sortCount.
  uint32_t* list = scene.sortBufA.data() + sortCount;
  const int32_t first = object.faceOffset / kRecordBytes;
  for (int32_t j = 0; j < object.faceCount; ++j) {
    const int32_t f = first + j;
    keys[f] = DepthKeyOf(view, faces[f]);
    list[j] = static_cast<uint32_t>(f);
  }
  sortCount += object.faceCount;
}

void SortFaces() {
  Scene3D& scene = *ActiveScene;
  const int32_t n = sortCount;
  const uint32_t* keys = scene.sortBufC.data();
  uint32_t* lists[2] = {scene.sortBufA.data(), scene.sortBufB.data()};
  int source = 0;
  CountAllBytes(lists[0], keys, n);
  for (int pass = 0; pass < 4; ++pass) {
    if (ByteIsShared(SortByteCounts[pass], n)) continue;
    CountHalves(lists[source], keys, n, pass * 8, SortByteCounts[pass]);
    StartPositions();
    Scatter(lists[source], lists[source ^ 1], keys, n, pass * 8);
    source ^= 1;
  }
  if (source != 0) std::memcpy(lists[0], lists[1], static_cast<size_t>(n) * sizeof(uint32_t));
}
