// The particle field: the ring's generator, the glow plotter's bounds and arms at the frame's
// edges, saturation, and the two halves drawn through the scene's camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "musl/maths.h"

#include "raster/raster.h"
#include "scene3d/eval.h"
#include "scene3d/scene.h"
#include "scenes/scenes.h"
#include "support/reference_compose.h"
#include "video/video.h"

namespace {

constexpr Rgb555 kCentre = 0x10CA;  // (4, 6, 10)
constexpr Rgb555 kArm = 0x0443;     // (1, 2, 3)

int32_t Fixed(double pixels) { return static_cast<int32_t>(std::lround(pixels * 65536.0)); }

struct Glow {
  int x, y;
  Rgb555 colour;
};

// Black, then each listed addition made with the plain SatAdd.
std::vector<Rgb555> FrameWith(const std::vector<Glow>& glows) {
  std::vector<Rgb555> frame(kFramePixels, 0);
  for (const Glow& g : glows) {
    Rgb555& pixel = frame[static_cast<std::size_t>(g.y * kFrameWidth + g.x)];
    pixel = ref::SatAdd(pixel, g.colour);
  }
  return frame;
}

std::vector<Rgb555> CurrentFrame() { return {FrameBuffer, FrameBuffer + kFramePixels}; }

// Where each frame pixel differs from `expected`, for failure messages.
std::string Differences(const std::vector<Rgb555>& expected) {
  std::string text;
  int shown = 0;
  for (int i = 0; i < kFramePixels && shown < 8; ++i) {
    if (FrameBuffer[i] == expected[static_cast<std::size_t>(i)]) continue;
    text += " (" + std::to_string(i % kFrameWidth) + "," + std::to_string(i / kFrameWidth) + ")";
    ++shown;
  }
  return text;
}

class ParticleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetParticles();
    ResetScene3D();
    ResetVideo();
    GlowCentreColour = kCentre;
    GlowArmColour = kArm;
    // Every particle behind the camera unless a test places it.
    for (Point3& p : ParticleCameraSpace) p = Point3{0.0f, 0.0f, -1.0f};
  }
  void TearDown() override {
    ResetScene3D();
    ResetParticles();
  }

  static void Place(int index, int32_t x, int32_t y, float z = 100.0f, float scale = 2.06f) {
    ParticleCameraSpace[index] = Point3{0.0f, 0.0f, z};
    ParticleProjected[index] = ProjectedVertex{scale, x, y};
  }
};

TEST_F(ParticleTest, GlowsAtTheFramesEdges) {
  struct Case {
    const char* name;
    double x, y;
    std::vector<Glow> glows;
  };
  const std::vector<Case> cases{
      {"last drawable pixel", 318.0, 198.0,
       {{318, 198, kCentre}, {319, 198, kArm}, {317, 198, kArm}, {318, 197, kArm}, {318, 199, kArm}}},
      {"just right of it", 318.5, 10.0, {}},
      {"just below it", 10.0, 198.5, {}},
      {"one sub-pixel past x", 318.0 + 1.0 / 65536, 50.0, {}},
      {"top left corner", 0.0, 0.0, {{0, 0, kCentre}, {1, 0, kArm}, {0, 1, kArm}}},
      {"left column", 0.5, 50.0, {{0, 50, kCentre}, {1, 50, kArm}, {0, 49, kArm}, {0, 51, kArm}}},
      {"top row", 100.99, 0.5, {{100, 0, kCentre}, {101, 0, kArm}, {99, 0, kArm}, {100, 1, kArm}}},
      {"inside, truncated", 17.75, 33.25,
       {{17, 33, kCentre}, {18, 33, kArm}, {16, 33, kArm}, {17, 32, kArm}, {17, 34, kArm}}},
      {"a sub-pixel left of the frame", -1.0 / 65536, 50.0, {}},
      {"far left", -30000.0, 50.0, {}},
      {"above the frame", 50.0, -0.25, {}},
      {"far right", 30000.0, 50.0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetVideo();
    Place(7, Fixed(c.x), Fixed(c.y));
    PlotGlowPoints(0, kParticleCount);
    const std::vector<Rgb555> expected = FrameWith(c.glows);
    EXPECT_EQ(CurrentFrame(), expected) << Differences(expected);
  }
  // The most extreme 16.16 values a projection can leave behind.
  for (int32_t extreme : {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    ResetVideo();
    Place(7, extreme, Fixed(50.0));
    Place(8, Fixed(50.0), extreme);
    PlotGlowPoints(0, kParticleCount);
    EXPECT_EQ(CurrentFrame(), FrameWith({})) << extreme;
  }
}

TEST_F(ParticleTest, PointsWithoutAPositionThisFrameAreSkipped) {
  struct Case {
    const char* name;
    float z, scale;
  };
  const float infinity = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"negative zero depth", -0.0f, 2.06f},
      {"behind the camera", -50.0f, 2.06f},
      {"infinite scale at depth +0", 0.0f, infinity},
      {"scale not a number", 1.0f, std::numeric_limits<float>::quiet_NaN()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetVideo();
    // The projected record still holds an on-screen position from some earlier frame.
    Place(3, Fixed(100.0), Fixed(100.0), c.z, c.scale);
    PlotGlowPoints(0, kParticleCount);
    EXPECT_EQ(CurrentFrame(), FrameWith({}));
  }
  // A depth of +0 with a finite scale is in front of the camera.
  ResetVideo();
  Place(3, Fixed(100.0), Fixed(100.0), 0.0f, 2.06f);
  PlotGlowPoints(3, 1);
  EXPECT_EQ(FrameBuffer[100 * kFrameWidth + 100], kCentre);
}

TEST_F(ParticleTest, AdditionsSaturatePerChannel) {
  // One centre on black reads (4, 6, 10).
  Place(0, Fixed(50.0), Fixed(60.0));
  PlotGlowPoints(0, 1);
  EXPECT_EQ(FrameBuffer[60 * kFrameWidth + 50], MakeRgb555(4, 6, 10));
  EXPECT_EQ(FrameBuffer[60 * kFrameWidth + 51], MakeRgb555(1, 2, 3));

  // Three centres on one pixel: blue reaches 30, the others stay low; the fourth saturates blue.
  ResetVideo();
  for (int i = 0; i < 4; ++i) Place(i, Fixed(50.0), Fixed(60.0));
  PlotGlowPoints(0, 3);
  EXPECT_EQ(FrameBuffer[60 * kFrameWidth + 50], MakeRgb555(12, 18, 30));
  PlotGlowPoints(3, 1);
  EXPECT_EQ(FrameBuffer[60 * kFrameWidth + 50], MakeRgb555(16, 24, 31));

  // Every particle on one pixel: white at most, nothing carried into bit 15 or a neighbour field.
  ResetVideo();
  for (int i = 0; i < kParticleCount; ++i) Place(i, Fixed(200.0), Fixed(120.0));
  PlotGlowPoints(0, kParticleCount);
  EXPECT_EQ(FrameBuffer[120 * kFrameWidth + 200], 0x7FFF);
  for (int offset : {-1, 1, -kFrameWidth, kFrameWidth}) EXPECT_EQ(FrameBuffer[120 * kFrameWidth + 200 + offset], 0x7FFF);
  EXPECT_EQ(FrameBuffer[120 * kFrameWidth + 202], 0);

  // Over a bright frame the result is the channel-wise saturating sum.
  for (Rgb555 under : {Rgb555{0x7FFF}, MakeRgb555(30, 0, 28), MakeRgb555(0, 31, 0), MakeRgb555(27, 25, 21)}) {
    ResetVideo();
    std::fill(FrameBuffer, FrameBuffer + kFramePixels, under);
    Place(0, Fixed(10.0), Fixed(10.0));
    PlotGlowPoints(0, 1);
    EXPECT_EQ(FrameBuffer[10 * kFrameWidth + 10], ref::SatAdd(under, kCentre)) << under;
    EXPECT_EQ(FrameBuffer[10 * kFrameWidth + 11], ref::SatAdd(under, kArm)) << under;
  }
}

TEST_F(ParticleTest, PlotsExactlyTheRangeAskedFor) {
  for (int i = 0; i < kParticleCount; ++i) Place(i, Fixed(10.0 + (i % 100) * 3), Fixed(10.0 + (i / 100) * 9));
  struct Case {
    int32_t first, count;
    int expectFirst, expectEnd;  // particles that must show
  };
  const Case cases[] = {
      {0, 0, 0, 0},           {5, 0, 0, 0},         {0, 1000, 0, 1000},  {1000, 1000, 1000, 2000},
      {1995, 100, 1995, 2000}, {-5, 10, 0, 5},       {2000, 5, 0, 0},     {-10, 5, 0, 0},
      {1999, 1, 1999, 2000},  {0, -3, 0, 0},
      {std::numeric_limits<int32_t>::min(), -1, 0, 0},
      {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0, 0},
      {-5, std::numeric_limits<int32_t>::max(), 0, 2000},
      {1500, std::numeric_limits<int32_t>::max(), 1500, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.first << " + " << c.count);
    ResetVideo();
    PlotGlowPoints(c.first, c.count);
    std::vector<Glow> glows;
    for (int i = c.expectFirst; i < c.expectEnd; ++i) {
      const int x = 10 + (i % 100) * 3, y = 10 + (i / 100) * 9;
      glows.insert(glows.end(), {{x, y, kCentre}, {x + 1, y, kArm}, {x - 1, y, kArm}, {x, y - 1, kArm}, {x, y + 1, kArm}});
    }
    const std::vector<Rgb555> expected = FrameWith(glows);
    EXPECT_EQ(CurrentFrame(), expected) << Differences(expected);
  }
}

// The generator as defined: state from 1, times 1103515245 plus 12345, bits 16-30 drawn.
struct Lcg {
  uint32_t state = 1;
  uint32_t Draw() {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  }
};

TEST(ParticleCloudTest, BuiltFromTheGeneratorsFirst6000Draws) {
  ResetScenes();
  ResetParticles();
  Lcg lcg;
  EXPECT_EQ(lcg.Draw(), 16838u);
  EXPECT_EQ(lcg.Draw(), 5758u);
  EXPECT_EQ(lcg.Draw(), 10113u);

  BuildParticleCloud();
  EXPECT_NEAR(ParticleCloud[0].x, 18.537, 0.001);
  EXPECT_EQ(ParticleCloud[0].y, -47.0f);
  EXPECT_NEAR(ParticleCloud[0].z, 325.691, 0.001);
  EXPECT_EQ(GlowCentreColour, kCentre);
  EXPECT_EQ(GlowArmColour, kArm);

  // Every point from its own three draws, in double arithmetic from single-precision angles.
  Lcg replay;
  for (int i = 0; i < kParticleCount; ++i) {
    SCOPED_TRACE(i);
    const double a = replay.Draw();
    float angle = static_cast<float>(a / 32768.0 * 3.1415926 - 1.5707963);
    if (i >= 1000) angle = static_cast<float>(angle + 3.1415926);
    const double d = replay.Draw() % 512;
    const double y = static_cast<double>(replay.Draw() % 64) - 48.0;
    ASSERT_EQ(ParticleCloud[i].x, static_cast<float>((d + 300.0) * musl::sin(double{angle})));
    ASSERT_EQ(ParticleCloud[i].y, static_cast<float>(y));
    ASSERT_EQ(ParticleCloud[i].z, static_cast<float>((d + 200.0) * musl::cos(double{angle})));
    // The first half lies on the ring's z >= 0 side, the second on z <= 0.
    if (i < 1000) {
      ASSERT_GE(ParticleCloud[i].z, 0.0f);
    } else {
      ASSERT_LE(ParticleCloud[i].z, 0.0f);
    }
  }
  EXPECT_EQ(RingRandomState, replay.state);
  ResetScenes();
}

TEST(ParticleCloudTest, SameCloudOnEveryRun) {
  ResetScenes();
  BuildParticleCloud();
  std::vector<Point3> first(ParticleCloud, ParticleCloud + kParticleCount);
  ResetScenes();
  ResetParticles();
  BuildParticleCloud();
  EXPECT_EQ(0, std::memcmp(first.data(), ParticleCloud, sizeof ParticleCloud));
  ResetScenes();
  ResetParticles();
}

// A scene of nothing but a camera: at the origin, looking along +z at a target that moves from
// (0, 0, 10) to (100, 0, 10) between ticks 0 and 80.
class ParticleHalvesTest : public ParticleTest {
 protected:
  void SetUp() override {
    ParticleTest::SetUp();
    scene_.cameras.resize(1);
    SceneCamera& camera = scene_.cameras[0];
    std::strcpy(camera.name, "Camera01");
    camera.targetKeyCount = 1;
    camera.targetKeyFirst = 0;
    PosKey key{};
    key.time = 0;
    key.value = Point3{0.0f, 0.0f, 10.0f};
    scene_.posKeys.push_back(key);
    scene_.nodeOrder.clear();
    ActivateScene(&scene_);
  }
  void MakeTargetMove() {
    PosKey key = scene_.posKeys[0];
    key.time = 80;
    key.value = Point3{100.0f, 0.0f, 10.0f};
    scene_.posKeys.push_back(key);
    scene_.cameras[0].targetKeyCount = 2;
  }
  Scene3D scene_;
};

TEST_F(ParticleHalvesTest, FarHalfFirstThenNearFromTheSameProjection) {
  for (Point3& p : ParticleCloud) p = Point3{0.0f, 0.0f, -100.0f};  // behind the camera
  ParticleCloud[10] = Point3{0.0f, 0.0f, 100.0f};      // the screen centre
  ParticleCloud[1500] = Point3{-50.0f, 0.0f, 206.0f};  // scale 1: 50 pixels left of it
  const Matrix pipelineView = ViewMatrix;

  DrawParticlesNear();  // before any projection: nothing to draw
  EXPECT_EQ(CurrentFrame(), FrameWith({}));

  DrawParticlesFar(0);
  const std::vector<Glow> far{{160, 100, kCentre}, {161, 100, kArm}, {159, 100, kArm}, {160, 99, kArm}, {160, 101, kArm}};
  EXPECT_EQ(CurrentFrame(), FrameWith(far)) << Differences(FrameWith(far));
  EXPECT_EQ(0, std::memcmp(&ViewMatrix, &pipelineView, sizeof(Matrix)));  // a camera of its own

  // The near half comes from the projection made above, not from the cloud as it is now.
  ParticleCloud[1500] = Point3{0.0f, 0.0f, 100.0f};
  DrawParticlesNear();
  std::vector<Glow> both = far;
  both.insert(both.end(), {{110, 100, kCentre}, {111, 100, kArm}, {109, 100, kArm}, {110, 99, kArm}, {110, 101, kArm}});
  EXPECT_EQ(CurrentFrame(), FrameWith(both)) << Differences(FrameWith(both));
}

TEST_F(ParticleHalvesTest, PointGoneBehindTheCameraIsNotDrawnFromItsOldPosition) {
  for (Point3& p : ParticleCloud) p = Point3{0.0f, 0.0f, -100.0f};
  ParticleCloud[10] = Point3{0.0f, 0.0f, 100.0f};
  ParticleCloud[1010] = Point3{0.0f, 0.0f, 100.0f};
  DrawParticlesFar(0);
  DrawParticlesNear();
  EXPECT_NE(CurrentFrame(), FrameWith({}));

  ParticleCloud[10] = Point3{0.0f, 0.0f, -0.0f};
  ParticleCloud[1010] = Point3{0.0f, 0.0f, -20.0f};
  ResetVideo();
  DrawParticlesFar(0);
  DrawParticlesNear();
  EXPECT_EQ(CurrentFrame(), FrameWith({}));
}

TEST_F(ParticleHalvesTest, CameraOfTheFrameGiven) {
  MakeTargetMove();
  for (int32_t frame : {0, 40, 80}) {
    Matrix expected;
    EvalCamera(frame, expected);
    DrawParticlesFar(frame);
    EXPECT_EQ(0, std::memcmp(&ParticleViewMatrix, &expected, sizeof(Matrix))) << frame;
  }
  Matrix atStart;
  EvalCamera(0, atStart);
  EXPECT_NE(0, std::memcmp(&ParticleViewMatrix, &atStart, sizeof(Matrix)));
}

}  // namespace
