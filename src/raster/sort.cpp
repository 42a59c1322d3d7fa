// The depth sort: every face of the unnumbered objects gets a key from its summed camera-space
// depth, and a stable least-significant-byte radix sort orders the face list by the key's bits
// read as an unsigned number.
#include <bit>
#include <cstring>

#include "raster/raster.h"
#include "raster/raster_internal.h"

int32_t sortCount = 0;
uint32_t SortHistogram[256] = {};
uint32_t SortByteCounts[4][256] = {};
uint32_t SortQuarterStart[4][256] = {};

namespace {

// Each pass works on the list as four quarters side by side, each with its own counters, so
// that runs of equal bytes (the faces of one object lie at similar depths) make four independent
// chains of counter updates instead of one. A quarter's entries of a byte value go after those
// of the quarters before it, so each pass stays a stable counting sort and gives the order a
// single sweep gives.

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

// The counts of byte `shift` / 8 in each quarter of the list: quarters 0 to 2 hold n / 4
// entries each and are counted; the last, which holds the rest, is the whole list's counts
// `all` less theirs.
void CountQuarters(const uint32_t* list, const uint32_t* keys, int32_t n, int shift, const uint32_t* all) {
  std::memset(SortQuarterStart, 0, sizeof SortQuarterStart);
  const int32_t q = n / 4;
  for (int32_t i = 0; i < q; ++i) {
    ++SortQuarterStart[0][(keys[list[i]] >> shift) & 255];
    ++SortQuarterStart[1][(keys[list[q + i]] >> shift) & 255];
    ++SortQuarterStart[2][(keys[list[2 * q + i]] >> shift) & 255];
  }
  for (int32_t b = 0; b < 256; ++b) {
    SortQuarterStart[3][b] = all[b] - SortQuarterStart[0][b] - SortQuarterStart[1][b] - SortQuarterStart[2][b];
  }
}

// The counters into first positions: SortHistogram[b] is where byte value b starts (the number
// of entries with a smaller byte), and each quarter's entries of b follow the earlier quarters'.
void StartPositions() {
  uint32_t sum = 0;
  for (int32_t b = 0; b < 256; ++b) {
    SortHistogram[b] = sum;
    for (int k = 0; k < 4; ++k) {
      const uint32_t count = SortQuarterStart[k][b];
      SortQuarterStart[k][b] = sum;
      sum += count;
    }
  }
}

// The lists and keys never overlap the counters, which __restrict lets the compiler rely on.
void Scatter(const uint32_t* __restrict source, uint32_t* __restrict dest, const uint32_t* __restrict keys,
             int32_t n, int shift) {
  const int32_t q = n / 4;
  uint32_t* const start[4] = {SortQuarterStart[0], SortQuarterStart[1], SortQuarterStart[2], SortQuarterStart[3]};
  for (int32_t i = 0; i < q; ++i) {
    const uint32_t e0 = source[i], e1 = source[q + i], e2 = source[2 * q + i], e3 = source[3 * q + i];
    dest[start[0][(keys[e0] >> shift) & 255]++] = e0;
    dest[start[1][(keys[e1] >> shift) & 255]++] = e1;
    dest[start[2][(keys[e2] >> shift) & 255]++] = e2;
    dest[start[3][(keys[e3] >> shift) & 255]++] = e3;
  }
  for (int32_t i = 4 * q; i < n; ++i) {  // the last quarter's extra entries, still in order
    const uint32_t e = source[i];
    dest[start[3][(keys[e] >> shift) & 255]++] = e;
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
    CountQuarters(lists[source], keys, n, pass * 8, SortByteCounts[pass]);
    StartPositions();
    Scatter(lists[source], lists[source ^ 1], keys, n, pass * 8);
    source ^= 1;
  }
  if (source != 0) std::memcpy(lists[0], lists[1], static_cast<size_t>(n) * sizeof(uint32_t));
}
