// The vertex transform and projection: double-precision rows rounded once, the 16.16 rounding
// (ties to even), what happens behind and at the camera, saturation far off screen, and the SSE2
// and AVX2 kernels against the plain one bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "raster/raster_fixture.h"
#include "raster/raster_internal.h"

namespace {

constexpr Matrix kIdentity = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
const ProjectedVertex kUntouched = {-7.0f, 0x5A5A5A5A, -0x5A5A5A5A};

struct Transformed {
  Point3 camera;
  ProjectedVertex projected;
};

// One point through TransformVertices on `path`, its projected record prefilled with kUntouched.
Transformed TransformOne(ComposePath path, const Matrix& m, Point3 p) {
  EXPECT_TRUE(SelectTransformPath(path));
  Point3 camera{};
  ProjectedVertex projected = kUntouched;
  TransformVertices(m, &p, &camera, &projected, 0, 1);
  return {camera, projected};
}

std::vector<ComposePath> AvailablePaths() {
  std::vector<ComposePath> paths;
  for (ComposePath p : {ComposePath::Scalar, ComposePath::Sse2, ComposePath::Avx2}) {
    if (ComposePathAvailable(p)) paths.push_back(p);
  }
  return paths;
}

bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

class TransformTest : public RasterTest, public ::testing::WithParamInterface<ComposePath> {};

TEST_P(TransformTest, RowsSummedInDoubleAndRoundedOnce) {
  // In float, 2^24 + 1 + 1 stays 2^24; summed in double it is 2^24 + 2, a float.
  const Matrix m = {{1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 100}};
  const Transformed t = TransformOne(GetParam(), m, {16777216.0f, 1.0f, 1.0f});
  EXPECT_EQ(t.camera.x, 16777218.0f);
  EXPECT_EQ(t.camera.y, 0.0f);
  EXPECT_EQ(t.camera.z, 100.0f);
  // Rows and translation in their places: (r0.p + tx, r1.p + ty, r2.p + tz).
  const Matrix n = {{0, 2, 0, 0, 0, 3, 4, 0, 0, 10, 20, 30}};
  const Transformed u = TransformOne(GetParam(), n, {1.0f, 2.0f, 3.0f});
  EXPECT_EQ(u.camera.x, 14.0f);
  EXPECT_EQ(u.camera.y, 29.0f);
  EXPECT_EQ(u.camera.z, 34.0f);
}

TEST_P(TransformTest, ProjectionToSixteenSixteen) {
  struct Case {
    Point3 p;
    float scale;
    int32_t x, y;
  };
  // P = 206: at z = 20 the scale is 10.3f = 10.30000019073486328125.
  const Case cases[] = {
      {{0, 0, 206}, 1.0f, 160 << 16, 100 << 16},
      {{10, 5, 20}, 10.3f, 17235968, 3718513},  // x 263.0000019, y 100 - 43.2599997 = 56.7400003
      {{-206, 103, 206}, 1.0f, -46 * 65536, 883425},  // y 100 - 86.5199973 = 13.4800027
      // Exact halves of 1/65536 go to the even neighbour.
      {{0x1p-17f, 0, 206}, 1.0f, (160 << 16) + 0, 100 << 16},
      {{0x3p-17f, 0, 206}, 1.0f, (160 << 16) + 2, 100 << 16},
      {{-0x1p-17f, 0, 206}, 1.0f, (160 << 16) + 0, 100 << 16},
      {{-0x3p-17f, 0, 206}, 1.0f, (160 << 16) - 2, 100 << 16},
  };
  for (const Case& c : cases) {
    const Transformed t = TransformOne(GetParam(), kIdentity, c.p);
    EXPECT_EQ(t.projected.scale, c.scale) << c.p.x << "," << c.p.y << "," << c.p.z;
    EXPECT_EQ(t.projected.x, c.x) << c.p.x << "," << c.p.y << "," << c.p.z;
    EXPECT_EQ(t.projected.y, c.y) << c.p.x << "," << c.p.y << "," << c.p.z;
  }
}

TEST_P(TransformTest, UsesTheCurrentProjectionScaleAndTheScenesVerticalScale) {
  Scene3D scene = MakeScene(0, 0);
  scene.projScale = 128.0f;
  scene.yScale = -0.5f;
  ActivateScene(&scene);
  const Transformed t = TransformOne(GetParam(), kIdentity, {64, 64, 128});
  EXPECT_EQ(t.projected.scale, 1.0f);
  EXPECT_EQ(t.projected.x, 224 << 16);
  EXPECT_EQ(t.projected.y, 68 << 16);
}

TEST_P(TransformTest, BehindTheCameraKeepsTheProjectedRecord) {
  // Every term negative zero, so that z = -0.0 survives the sums.
  const Matrix m = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 3, 4, -0.0f}};
  for (float z : {-0.0f, -1.0f, -1e30f, -std::numeric_limits<float>::infinity()}) {
    const Transformed t = TransformOne(GetParam(), m, {-0.0f, -0.0f, z});
    EXPECT_TRUE(SameBits(t.camera.z, z));
    EXPECT_TRUE(SameBits(t.projected.scale, kUntouched.scale)) << z;
    EXPECT_EQ(t.projected.x, kUntouched.x) << z;
    EXPECT_EQ(t.projected.y, kUntouched.y) << z;
  }
}

TEST_P(TransformTest, OffScreenAndUndefinedPositionsSaturate) {
  struct Case {
    Point3 p;
    int32_t x, y;
  };
  const Case cases[] = {
      {{1e6f, -1e6f, 10}, kMax, kMax},  // far right and, y being flipped, far down
      {{-1e6f, 1e6f, 10}, kMin, kMin},
      {{1, 1, 0.0f}, kMax, kMin},       // infinite scale
      {{0, 0, 0.0f}, kMin, kMin},       // infinity times zero: no position at all
      {{std::numeric_limits<float>::quiet_NaN(), 0, 10}, kMin, kMin},  // NaN reaches every row
  };
  for (const Case& c : cases) {
    const Transformed t = TransformOne(GetParam(), kIdentity, c.p);
    EXPECT_EQ(t.projected.x, c.x) << c.p.x << "," << c.p.y << "," << c.p.z;
    EXPECT_EQ(t.projected.y, c.y) << c.p.x << "," << c.p.y << "," << c.p.z;
  }
  // A sum beyond the float range becomes an infinity, as a float store makes it.
  const Matrix big = {{3e38f, 3e38f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
  EXPECT_EQ(TransformOne(GetParam(), big, {1, 1, 0}).camera.x, std::numeric_limits<float>::infinity());
}

TEST_P(TransformTest, OnlyTheRecordsAskedForFromTheFirstOffset) {
  std::vector<Point3> source(12, Point3{1, 2, 50});
  std::vector<Point3> camera(12, Point3{-1, -1, -1});
  std::vector<ProjectedVertex> projected(12, kUntouched);
  ASSERT_TRUE(SelectTransformPath(GetParam()));
  TransformVertices(kIdentity, source.data(), camera.data(), projected.data(), Rec(3), 6);
  for (int i = 0; i < 12; ++i) {
    const bool inside = i >= 3 && i < 9;
    EXPECT_EQ(camera[static_cast<size_t>(i)].z, inside ? 50.0f : -1.0f) << i;
    EXPECT_EQ(projected[static_cast<size_t>(i)].x == kUntouched.x, !inside) << i;
  }
  TransformVertices(kIdentity, source.data(), camera.data(), projected.data(), 0, 0);
  EXPECT_EQ(camera[0].z, -1.0f);
}

INSTANTIATE_TEST_SUITE_P(Paths, TransformTest, ::testing::ValuesIn(AvailablePaths()));

// Random matrices and points of every magnitude, some behind the camera, some at z = +-0: the
// wide kernels give the plain kernel's bits in every record, for every count (their tails).
TEST_F(RasterTest, WideTransformKernelsMatchThePlainOne) {
  std::mt19937 rng(98);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-20, 20);
  const auto value = [&] { return std::ldexp(unit(rng), exponent(rng)); };
  constexpr int kCount = 203;
  for (int round = 0; round < 40; ++round) {
    Matrix m;
    for (float& f : m.m) f = value();
    std::vector<Point3> source(kCount);
    for (int i = 0; i < kCount; ++i) {
      source[static_cast<size_t>(i)] = {value(), value(), value()};
      if (i % 17 == 0) source[static_cast<size_t>(i)] = {0, 0, 0};  // z is the translation alone
    }
    if (round % 5 == 0) m.m[11] = (round % 10 == 0) ? 0.0f : -0.0f;
    std::vector<Point3> refCamera(kCount);
    std::vector<ProjectedVertex> refProjected(kCount, kUntouched);
    const int count = kCount - round;  // every tail length of the four-wide kernel
    TransformScalar(m, source.data(), refCamera.data(), refProjected.data(), count);
    for (ComposePath path : AvailablePaths()) {
      std::vector<Point3> camera(kCount);
      std::vector<ProjectedVertex> projected(kCount, kUntouched);
      ASSERT_TRUE(SelectTransformPath(path));
      TransformVertices(m, source.data(), camera.data(), projected.data(), 0, count);
      ASSERT_EQ(std::memcmp(camera.data(), refCamera.data(), sizeof(Point3) * kCount), 0)
          << "path " << static_cast<int>(path) << " round " << round;
      ASSERT_EQ(std::memcmp(projected.data(), refProjected.data(), sizeof(ProjectedVertex) * kCount), 0)
          << "path " << static_cast<int>(path) << " round " << round;
    }
  }
}

}  // namespace
