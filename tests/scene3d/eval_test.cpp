// The camera's ViewMatrix and the objects' ObjectMatrix on small hand-made scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "scene3d/eval.h"
#include "scene3d/tracks.h"

namespace {

constexpr float kMaxF = std::numeric_limits<float>::max();

PosKey Key(int32_t time, Point3 v) {
  PosKey k{};
  k.time = time;
  k.value = v;
  return k;
}

// A scene whose first camera has one-key position, target and roll tracks (or the given
// animated position track) and whose objects are added by the tests.
struct SceneBuilder {
  Scene3D scene;

  SceneBuilder(Point3 eye, Point3 target, float roll) {
    scene.cameras.resize(2);
    scene.posKeys = {Key(0, eye), Key(0, target), Key(0, {roll, 0, 0})};
    scene.cameras[0] = {{}, 1, 0, 1, 1, 1, 2};
    // The second camera never counts.
    scene.cameras[1] = {{}, 1, 1, 1, 0, 1, 2};
  }

  int32_t AddPosTrack(const std::vector<PosKey>& keys) {
    const int32_t first = static_cast<int32_t>(scene.posKeys.size());
    scene.posKeys.insert(scene.posKeys.end(), keys.begin(), keys.end());
    PreparePosTrack(scene.posKeys.data(), {static_cast<int32_t>(keys.size()), first});
    return first;
  }

  void AddObject(const std::vector<PosKey>& pos, const std::vector<RotKey>& rot) {
    SceneObject o{};
    o.posKeyCount = static_cast<int32_t>(pos.size());
    o.posKeyFirst = pos.empty() ? 0 : AddPosTrack(pos);
    o.rotKeyCount = static_cast<int32_t>(rot.size());
    o.rotKeyFirst = static_cast<int32_t>(scene.rotKeys.size());
    scene.rotKeys.insert(scene.rotKeys.end(), rot.begin(), rot.end());
    if (!rot.empty()) PrepareRotTrack(scene.rotKeys.data(), {o.rotKeyCount, o.rotKeyFirst});
    scene.objects.push_back(o);
    scene.nodeOrder.push_back(scene.objectCount);
    ++scene.objectCount;
  }
};

class Eval : public ::testing::Test {
 protected:
  void TearDown() override { ResetScene3D(); }

  static Matrix View(SceneBuilder& b, int32_t frame = 0) {
    ActivateScene(&b.scene);
    Matrix view{};
    EvalCamera(frame, view);
    return view;
  }
};

void ExpectMatrix(const Matrix& got, const std::vector<double>& want, double tol = 1e-5) {
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(got.m[i], want[static_cast<size_t>(i)], tol) << "entry " << i;
}

bool Finite(const Matrix& m) {
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

TEST_F(Eval, CameraLookingDownTheDepthAxis) {
  SceneBuilder ahead({0, 0, 0}, {0, 0, 10}, 0);
  ExpectMatrix(View(ahead), {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
  SceneBuilder back({0, 0, -10}, {0, 0, 0}, 0);
  ExpectMatrix(View(back), {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 10});
  // Looking along +x: the scene's +z is to the camera's left.
  SceneBuilder side({0, 0, 0}, {10, 0, 0}, 0);
  ExpectMatrix(View(side), {0, 0, -1, 0, 1, 0, 1, 0, 0, 0, 0, 0});
}

TEST_F(Eval, RollTurnsTheImageAboutTheLineOfSight) {
  SceneBuilder b({0, 0, -10}, {0, 0, 0}, 90);
  const Matrix v = View(b);
  // The short pi leaves the roll a hair under 90 degrees.
  ExpectMatrix(v, {0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 10}, 1e-6);
  // A point on the scene's +x axis is shown above the centre (camera-space y > 0).
  EXPECT_GT(v.m[3] * 5 + v.m[10], 4.9);
}

TEST_F(Eval, PitchUpAndDown) {
  // Below the target (d.y > 0): the line of sight rises at 45 degrees.
  SceneBuilder up({0, 0, 0}, {0, 10, 10}, 0);
  const double h = std::sqrt(0.5);
  ExpectMatrix(View(up), {1, 0, 0, 0, h, -h, 0, h, h, 0, 0, 0});
  SceneBuilder down({0, 10, 0}, {0, 0, 10}, 0);
  const Matrix v = View(down);
  ExpectMatrix(v, {1, 0, 0, 0, h, h, 0, -h, h, 0, -10 * h, 10 * h});
}

TEST_F(Eval, ObliqueViewWithRoll) {
  // Yaw and pitch together: d = (-3, 5, 4), h = 5, cy = 0.8, sy = 0.6, pitch -45 degrees.
  const double q = std::sqrt(0.5);
  SceneBuilder flat({0, 0, 0}, {-3, 5, 4}, 0);
  const Matrix v = View(flat);
  ExpectMatrix(v, {0.8, 0, 0.6, 0.6 * q, q, -0.8 * q, -0.6 * q, q, 0.8 * q, 0, 0, 0});
  // A roll turns the first two rows into each other about the line of sight.
  SceneBuilder rolled({0, 0, 0}, {-3, 5, 4}, 30);
  const Matrix r = View(rolled);
  const double a = 30 * 3.1415926 / 180, c = std::cos(a), s = std::sin(a);
  std::vector<double> want(12, 0.0);
  for (int k = 0; k < 3; ++k) {
    want[static_cast<size_t>(k)] = c * v.m[k] - s * v.m[3 + k];
    want[static_cast<size_t>(3 + k)] = s * v.m[k] + c * v.m[3 + k];
    want[static_cast<size_t>(6 + k)] = v.m[6 + k];
  }
  ExpectMatrix(r, want);
}

TEST_F(Eval, CameraStraightAboveOrBelowItsTarget) {
  // No yaw; pitch -90 looking up, +90 looking down, none when camera and target meet.
  SceneBuilder up({3, 0, 4}, {3, 5, 4}, 0);
  ExpectMatrix(View(up), {1, 0, 0, 0, 0, -1, 0, 1, 0, -3, 4, 0});
  SceneBuilder down({3, 5, 4}, {3, 0, 4}, 0);
  ExpectMatrix(View(down), {1, 0, 0, 0, 0, 1, 0, -1, 0, -3, -4, 5});
  SceneBuilder same({3, 5, 4}, {3, 5, 4}, 30);
  const Matrix v = View(same);
  EXPECT_TRUE(Finite(v));
  EXPECT_NEAR(v.m[6], 0, 1e-6);
  EXPECT_NEAR(v.m[7], 0, 1e-6);
  EXPECT_NEAR(v.m[8], 1, 1e-6);
}

TEST_F(Eval, CameraFollowsItsTracks) {
  SceneBuilder b({0, 0, 0}, {0, 0, 0}, 0);
  b.scene.cameras[0].posKeyFirst = b.AddPosTrack({Key(0, {0, 0, -10}), Key(80, {0, 0, -30})});
  b.scene.cameras[0].posKeyCount = 2;
  b.scene.cameras[0].targetKeyFirst = b.AddPosTrack({Key(0, {0, 0, 0}), Key(80, {8, 0, -20})});
  b.scene.cameras[0].targetKeyCount = 2;
  // Frame 40: camera (0,0,-20), target (4,0,-10): yaw towards +x.
  const Matrix v = View(b, 40);
  const double len = std::sqrt(116.0);
  const double cy = 10 / len, sy = -4 / len;
  ExpectMatrix(v, {cy, 0, sy, 0, 1, 0, -sy, 0, cy, 20 * sy, 0, 20 * cy}, 1e-5);
  // From frame 80 on: the last keys, camera (0,0,-30) and target (8,0,-20).
  SceneBuilder last({0, 0, -30}, {8, 0, -20}, 0);
  const Matrix want = View(last);
  for (int32_t frame : {80, 1000}) {
    const Matrix got = View(b, frame);
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(got.m[i], want.m[i]) << "frame " << frame;
  }
}

TEST_F(Eval, ObjectPlacedByItsTracksThenTheCamera) {
  SceneBuilder b({0, 0, -10}, {0, 0, 0}, 0);
  RotKey identity{};
  identity.quat = {0, 0, 0, 1};
  b.AddObject({Key(0, {1, 2, 3})}, {identity});
  const Matrix view = View(b);
  for (int32_t frame : {0, 100, 5000}) {
    Matrix m{};
    EvalObject(frame, 0, view, m);
    ExpectMatrix(m, {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 13});
  }
}

TEST_F(Eval, ObjectMatrixIsViewTimesRotation) {
  // Roll 90 and a quarter turn about the held y axis: V R differs from R V.
  SceneBuilder b({0, 0, -10}, {0, 0, 0}, 90);
  RotKey turn{};
  turn.quat = {0, 0, static_cast<float>(std::sqrt(0.5)), static_cast<float>(std::sqrt(0.5))};
  b.AddObject({Key(0, {1, 2, 3})}, {turn});
  const Matrix view = View(b);
  Matrix m{};
  EvalObject(0, 0, view, m);
  // V rows (0,-1,0), (1,0,0), (0,0,1); R rows (0,0,1), (0,1,0), (-1,0,0).
  // Translation V p + T_V = (-2, 1, 3 + 10).
  ExpectMatrix(m, {0, -1, 0, 0, 0, 1, -1, 0, 0, -2, 1, 13}, 1e-6);
}

TEST_F(Eval, ObjectsAreTakenInNodeOrder) {
  SceneBuilder b({0, 0, 0}, {0, 0, 10}, 0);
  b.AddObject({Key(0, {1, 0, 0})}, {});
  b.AddObject({Key(0, {0, 0, 0}), Key(80, {0, 8, 0})}, {});
  b.scene.nodeOrder = {1, 0};
  const Matrix view = View(b);
  Matrix m{};
  EvalObject(40, 0, view, m);
  ExpectMatrix(m, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 4, 0});
  EvalObject(40, 1, view, m);
  ExpectMatrix(m, {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0});
}

TEST_F(Eval, TracksWithoutKeysStandAtTheOrigin) {
  SceneBuilder b({0, 0, -10}, {0, 0, 0}, 0);
  b.AddObject({}, {});
  b.scene.cameras[0].rollKeyCount = 0;
  const Matrix view = View(b, 7);
  ExpectMatrix(view, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 10});
  Matrix m{};
  EvalObject(7, 0, view, m);
  ExpectMatrix(m, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 10});
  // A camera with no tracks at all sits at the origin looking at it.
  b.scene.cameras[0].posKeyCount = b.scene.cameras[0].targetKeyCount = 0;
  EXPECT_TRUE(Finite(View(b)));
}

TEST_F(Eval, HugeValuesGiveFiniteMatrices) {
  SceneBuilder b({kMaxF, -kMaxF, kMaxF}, {-kMaxF, kMaxF, -kMaxF}, kMaxF);
  RotKey big{};
  big.quat = {kMaxF, kMaxF, -kMaxF, kMaxF};
  b.AddObject({Key(0, {kMaxF, kMaxF, kMaxF}), Key(8, {-kMaxF, -kMaxF, -kMaxF})}, {big});
  for (int32_t frame : {std::numeric_limits<int32_t>::min(), 0, 4, std::numeric_limits<int32_t>::max()}) {
    const Matrix view = View(b, frame);
    EXPECT_TRUE(Finite(view));
    Matrix m{};
    EvalObject(frame, 0, view, m);
    EXPECT_TRUE(Finite(m)) << "frame " << frame;
  }
  // Tiny horizontal offsets still give a unit line of sight.
  const float tiny = std::numeric_limits<float>::denorm_min();
  SceneBuilder t({0, 0, 0}, {tiny, kMaxF, 0}, 0);
  const Matrix v = View(t);
  EXPECT_TRUE(Finite(v));
  EXPECT_NEAR(v.m[6] * v.m[6] + v.m[7] * v.m[7] + v.m[8] * v.m[8], 1.0, 1e-6);
}

}  // namespace
