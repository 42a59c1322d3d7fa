// The depth sort: keys from the summed depths (in double, rounded once), the order of the bits
// read as unsigned numbers, stability, negative keys, and the radix sort against a stable
// comparison sort on lists of every shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <numeric>
#include <random>
#include <vector>

#include "raster/raster_fixture.h"
#include "raster/raster_internal.h"

namespace {

// A scene of one unnumbered object with one face per entry of `faceDepths`: face j's three
// vertices lie at the depths x, y and z of entry j.
class SortTest : public RasterTest {
 protected:
  void Build(const std::vector<Point3>& faceDepths) {
    const auto n = static_cast<int32_t>(faceDepths.size());
    scene_ = MakeScene(3 * n, n);
    for (int32_t j = 0; j < n; ++j) {
      const Point3& d = faceDepths[static_cast<size_t>(j)];
      const int32_t v = kReservedRecords + 3 * j;
      PlaceVertex(scene_, v, {0, 0, d.x});
      PlaceVertex(scene_, v + 1, {0, 0, d.y});
      PlaceVertex(scene_, v + 2, {0, 0, d.z});
      scene_.faces[static_cast<size_t>(kReservedRecords + j)] = {Rec(v), Rec(v + 1), Rec(v + 2)};
    }
    object_.faceCount = n;
    object_.faceOffset = Rec(kReservedRecords);
    ActivateScene(&scene_);
  }

  // The global face numbers in list order after appending and sorting.
  std::vector<uint32_t> Sorted() {
    sortCount = 0;
    AppendFaces(object_);
    if (sortCount > 0) SortFaces();
    return {scene_.sortBufA.begin(), scene_.sortBufA.begin() + sortCount};
  }

  static uint32_t FaceNumber(int32_t j) { return static_cast<uint32_t>(kReservedRecords + j); }

  Scene3D scene_;
  SceneObject object_{};
};

TEST_F(SortTest, KeyIsTheDepthSumInDoublePlusTenThousand) {
  // Summed in float, 2^24 + 1 + 1 + 10000 would give 16787216.
  Build({{16777216.0f, 1.0f, 1.0f}, {1.5f, 2.25f, -3.0f}, {-10000.0f, 0.0f, 0.0f}});
  Sorted();
  EXPECT_EQ(scene_.sortBufC[FaceNumber(0)], std::bit_cast<uint32_t>(16787218.0f));
  EXPECT_EQ(scene_.sortBufC[FaceNumber(1)], std::bit_cast<uint32_t>(10000.75f));
  EXPECT_EQ(scene_.sortBufC[FaceNumber(2)], 0u);  // +0.0
  // Beyond the float range the key is an infinity, as a float store makes it.
  Build({{3e38f, 3e38f, 3e38f}});
  Sorted();
  EXPECT_EQ(scene_.sortBufC[FaceNumber(0)], std::bit_cast<uint32_t>(std::numeric_limits<float>::infinity()));
}

TEST_F(SortTest, OrderOfTheListsThePipelineWalksBackwards) {
  struct Case {
    const char* what;
    std::vector<Point3> depths;
    std::vector<int32_t> order;  // face j in list order, nearest (drawn last) first
  };
  const Case cases[] = {
      {"one face", {{30, 30, 30}}, {0}},
      {"middle, nearest, farthest", {{20, 20, 20}, {10, 10, 10}, {30, 30, 30}}, {1, 0, 2}},
      {"equal keys keep their order", {{5, 6, 7}, {7, 6, 5}, {1, 1, 1}}, {2, 0, 1}},
      // Below -10000 the key is negative: after every non-negative key, so drawn first, and
      // among negative keys the one nearer -10000 (-0.5 here, against -2001) comes first.
      {"negative keys", {{100, 100, 100}, {-6000, -6000, -1}, {-5000, -5000, -0.5f}}, {0, 2, 1}},
      // Exactly -10000: +0.0, before every other key, so drawn last.
      {"key zero", {{1, 1, 1}, {-9000, -1000, 0}, {0, 0, 0}}, {1, 2, 0}},
  };
  for (const Case& c : cases) {
    Build(c.depths);
    std::vector<uint32_t> expected;
    for (int32_t j : c.order) expected.push_back(FaceNumber(j));
    EXPECT_EQ(Sorted(), expected) << c.what;
  }
}

// The radix sort on raw keys against std::stable_sort by the keys' unsigned bits.
struct KeyShape {
  const char* what;
  int32_t count;
  uint32_t (*key)(std::mt19937& rng);
};

const KeyShape kShapes[] = {
    {"two entries", 2, [](std::mt19937& r) { return static_cast<uint32_t>(r()); }},
    {"random bits", 1000, [](std::mt19937& r) { return static_cast<uint32_t>(r()); }},
    {"random bits, large", 20000, [](std::mt19937& r) { return static_cast<uint32_t>(r()); }},
    {"depths of a scene (top byte shared)", 20000,
     [](std::mt19937& r) {
       return std::bit_cast<uint32_t>(10000.0f + std::uniform_real_distribution<float>(0.0f, 3000.0f)(r));
     }},
    {"many ties, negative and positive keys", 5000,
     [](std::mt19937& r) {
       const float depths[] = {-30000.0f, -20000.0f, -10000.0f, 0.0f, 10.0f, 10.0f, 5000.0f};
       return std::bit_cast<uint32_t>(depths[r() % 7] + 10000.0f);
     }},
    {"all equal", 777, [](std::mt19937&) { return 0x461C4000u; }},
    // Lists of every length modulo 4, with ties across the quarters the passes work on.
    {"three entries", 3, [](std::mt19937& r) { return static_cast<uint32_t>(r() % 2) << 16; }},
    {"six entries", 6, [](std::mt19937& r) { return static_cast<uint32_t>(r() % 3) * 0x01010101u; }},
    {"eleven entries", 11, [](std::mt19937& r) { return static_cast<uint32_t>(r() % 3) << 24; }},
    {"4001 entries", 4001, [](std::mt19937& r) { return static_cast<uint32_t>(r() % 5) * 0x00010100u; }},
    {"only the low byte differs", 3000,
     [](std::mt19937& r) { return 0x46000000u | static_cast<uint32_t>(r() & 0xFFu); }},
};

TEST_F(SortTest, RadixSortIsAStableSortOnTheUnsignedBits) {
  std::mt19937 rng(1998);
  for (const KeyShape& shape : kShapes) {
    const int32_t n = shape.count;
    scene_ = MakeScene(0, n + 3);
    ActivateScene(&scene_);
    // Face numbers in a shuffled append order, so stability shows against the append order.
    std::vector<uint32_t> faces(static_cast<size_t>(n));
    std::iota(faces.begin(), faces.end(), static_cast<uint32_t>(kReservedRecords));
    std::shuffle(faces.begin(), faces.end(), rng);
    for (uint32_t f : faces) scene_.sortBufC[f] = shape.key(rng);
    std::copy(faces.begin(), faces.end(), scene_.sortBufA.begin());
    sortCount = n;
    SortFaces();
    std::vector<uint32_t> expected = faces;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](uint32_t a, uint32_t b) { return scene_.sortBufC[a] < scene_.sortBufC[b]; });
    const std::vector<uint32_t> got(scene_.sortBufA.begin(), scene_.sortBufA.begin() + n);
    EXPECT_EQ(got, expected) << shape.what;
    EXPECT_EQ(sortCount, n);
  }
}

}  // namespace
