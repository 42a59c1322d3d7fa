// Keyframe tracks and quaternions: hand-worked values of small tracks, the behaviour at and
// beyond the ends, whole extra turns, and finite results from degenerate or huge input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "scene3d/tracks.h"

namespace {

constexpr float kMaxF = std::numeric_limits<float>::max();
constexpr double kPi = std::numbers::pi;

PosKey MakePosKey(int32_t time, Point3 value, float tension = 0, float continuity = 0, float bias = 0) {
  PosKey k{};
  k.time = time;
  k.value = value;
  k.tension = tension;
  k.continuity = continuity;
  k.bias = bias;
  return k;
}

// A key of a rotation about the file's z axis (the held y axis, "up") by `angle` radians in
// all: its absolute orientation and the stored relative angle `step`.
RotKey MakeRotKey(int32_t time, Quat q, double step, Point3 axis = {0, 0, 1}, float tension = 0,
                  float continuity = 0, float bias = 0) {
  RotKey k{};
  k.time = time;
  k.quat = q;
  k.axis = axis;
  k.angle = static_cast<float>(step);
  k.tension = tension;
  k.continuity = continuity;
  k.bias = bias;
  return k;
}

Quat AboutZ(double angle) {
  return {0.0f, 0.0f, static_cast<float>(std::sin(angle / 2)), static_cast<float>(std::cos(angle / 2))};
}

// The rotation by `angle` about the held y axis, as the show's matrix of a rotation about the
// file's z axis is (written out, not through QuatToMatrix).
Matrix3 HeldYRotation(double angle) {
  const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
  return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}

void ExpectPoint(const Point3& got, double x, double y, double z, double tol = 1e-4) {
  EXPECT_NEAR(got.x, x, tol);
  EXPECT_NEAR(got.y, y, tol);
  EXPECT_NEAR(got.z, z, tol);
}

void ExpectQuat(const Quat& got, double x, double y, double z, double w, double tol = 1e-5) {
  EXPECT_NEAR(got.x, x, tol);
  EXPECT_NEAR(got.y, y, tol);
  EXPECT_NEAR(got.z, z, tol);
  EXPECT_NEAR(got.w, w, tol);
}

void ExpectMatrix(const Matrix3& got, const Matrix3& want, double tol = 1e-5) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got.m[r][c], want.m[r][c], tol) << "entry " << r << "," << c;
}

bool Finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
bool Finite(const Quat& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
bool Finite(const Matrix3& m) {
  for (const auto& row : m.m)
    for (float v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

Track All(const std::vector<PosKey>& k) { return {static_cast<int32_t>(k.size()), 0}; }
Track All(const std::vector<RotKey>& k) { return {static_cast<int32_t>(k.size()), 0}; }

// ---- quaternion operations ----
// The operations work in double, so their results are checked to double precision.

constexpr double kD = 1e-15;  // a few units in the last place of a double near 1

QuatD AboutZD(double angle) { return {0.0, 0.0, std::sin(angle / 2), std::cos(angle / 2)}; }

void ExpectQuatD(const QuatD& got, const QuatD& want, double tol = kD) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
  EXPECT_NEAR(got.w, want.w, tol);
}

bool Finite(const QuatD& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

TEST(Quaternion, ProductFollowsHamiltonsRules) {
  const QuatD i{1, 0, 0, 0}, j{0, 1, 0, 0}, k{0, 0, 1, 0}, one{0, 0, 0, 1};
  ExpectQuatD(QuatMul(i, j), {0, 0, 1, 0});
  ExpectQuatD(QuatMul(j, i), {0, 0, -1, 0});
  ExpectQuatD(QuatMul(j, k), {1, 0, 0, 0});
  ExpectQuatD(QuatMul(k, i), {0, 1, 0, 0});
  ExpectQuatD(QuatMul(i, i), {0, 0, 0, -1});
  ExpectQuatD(QuatMul(one, QuatD{1, 2, 3, 4}), {1, 2, 3, 4});
  // Composition of two rotations about one axis adds their angles, to double precision.
  ExpectQuatD(QuatMul(AboutZD(0.3), AboutZD(0.5)), AboutZD(0.8));
  EXPECT_EQ(QuatDot(QuatD{1, 2, 3, 4}, QuatD{5, -6, 7, 0.5}), 5 - 12 + 21 + 2);
  // Nothing is rounded to float: 1 + 2^-40 survives the product.
  const double fine = 1.0 + 0x1p-40;
  EXPECT_EQ(QuatMul(one, QuatD{0, 0, 0, fine}).w, fine);
  EXPECT_EQ(StoreQuat(QuatD{0, 0, 0, fine}).w, 1.0f);
}

TEST(Quaternion, InverseAndNormalisedConjugate) {
  ExpectQuatD(QuatInverse(QuatD{0, 0, 0, 2}), {0, 0, 0, 0.5});
  ExpectQuatD(QuatInverse(QuatD{1, 1, 1, 1}), {-0.25, -0.25, -0.25, 0.25});
  ExpectQuatD(QuatMul(QuatD{1, 2, 3, 4}, QuatInverse(QuatD{1, 2, 3, 4})), {0, 0, 0, 1});
  ExpectQuatD(QuatConjNorm(QuatD{0, 3, 0, 4}), {0, -0.6, 0, 0.8});
  // The zero quaternion divides by 1 instead of 0.
  ExpectQuatD(QuatInverse(QuatD{0, 0, 0, 0}), {0, 0, 0, 0});
  ExpectQuatD(QuatConjNorm(QuatD{0, 0, 0, 0}), {0, 0, 0, 0});
  // A tiny quaternion's inverse is huge but finite, and stored it saturates.
  const float tiny = std::numeric_limits<float>::denorm_min();
  const QuatD inv = QuatInverse(QuatD{tiny, 0, 0, 0});
  EXPECT_TRUE(Finite(inv));
  EXPECT_EQ(StoreQuat(inv).x, -kMaxF);
}

TEST(Quaternion, LogarithmsAndExponential) {
  // From the identity to a turn of 1.2 about z: half the angle along the axis.
  ExpectQuatD(QuatLnRel(QuatD{0, 0, 0, 1}, AboutZD(1.2)), {0, 0, 0.6, 0});
  // Relative: from a turn of 0.4 to one of 1.0 about z is a turn of 0.6.
  ExpectQuatD(QuatLnRel(AboutZD(0.4), AboutZD(1.0)), {0, 0, 0.3, 0});
  ExpectQuatD(QuatLnRel(AboutZD(0.7), AboutZD(0.7)), {0, 0, 0, 0});
  // The plain logarithm scales the vector by atan2(|v|, w) without dividing by |v|.
  ExpectQuatD(QuatLnPlain(Point3{0, 0, 1}, 0), {0, 0, kPi / 2, 0});
  ExpectQuatD(QuatLnPlain(Point3{0, 2, 0}, 0), {0, kPi, 0, 0}, 4 * kD);
  ExpectQuatD(QuatLnPlain(Point3{0, 0, 0}, 0), {0, 0, 0, 0});
  ExpectQuatD(QuatExp(QuatD{0, 0, 0.25, 7}), {0, 0, std::sin(0.25), std::cos(0.25)});
  ExpectQuatD(QuatExp(QuatD{0, 0, 0, 0}), {0, 0, 0, 1});
  // exp undoes the relative logarithm from the identity.
  ExpectQuatD(QuatExp(QuatLnRel(QuatD{0, 0, 0, 1}, QuatD{0.5, 0.5, 0.5, 0.5})), {0.5, 0.5, 0.5, 0.5});
  // A vector whose squares overflow a double still has a finite exponential.
  EXPECT_TRUE(Finite(QuatExp(QuatD{1e200, -1e200, 1e200, 0})));
}

TEST(Quaternion, SlerpWithSpins) {
  const QuatD one{0, 0, 0, 1};
  const QuatD b = AboutZD(kPi / 2);
  // Equal quaternions take the linear branch and stay put.
  for (double t : {-0.5, 0.0, 0.3, 1.0, 2.0}) ExpectQuatD(QuatSlerpSpin(b, b, t, 0), b);
  ExpectQuatD(QuatSlerpSpin(one, b, 0.5, 0), AboutZD(kPi / 4));
  // One spin adds a whole turn to the segment: halfway is (90 + 360) / 2 degrees.
  ExpectQuatD(QuatSlerpSpin(one, b, 0.5, 1), AboutZD(kPi * 1.25), 4 * kD);
  // No sign flip for a negative dot product: the long way round.
  const QuatD negB{-b.x, -b.y, -b.z, -b.w};
  ExpectQuatD(QuatSlerpSpin(one, negB, 0.5, 0), AboutZD(-kPi * 0.75), 4 * kD);
  // Opposite quaternions (a dot product of -1, and below -1 for longer ones) stay finite.
  EXPECT_TRUE(Finite(QuatSlerpSpin(one, QuatD{0, 0, 0, -1}, 0.3, 0)));
  EXPECT_TRUE(Finite(QuatSlerpSpin(QuatD{0, 0, 0, 2}, QuatD{0, 0, 0, -3}, 0.3, 5)));
}

TEST(Quaternion, MatrixInHeldAxes) {
  const Matrix3 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  ExpectMatrix(QuatToMatrix(QuatD{0, 0, 0, 1}), identity);
  ExpectMatrix(QuatToMatrix(QuatD{0, 0, 0, 0}), identity);
  ExpectMatrix(QuatToMatrix(QuatD{0, 0, 0, 5}), identity);  // the length divides out
  ExpectMatrix(QuatToMatrix(AboutZD(kPi / 2)), HeldYRotation(kPi / 2));
  // A turn about the file's x axis (held x as well) turns the held y and z axes.
  const double a = 0.6;
  const Quat qx{static_cast<float>(std::sin(a / 2)), 0, 0, static_cast<float>(std::cos(a / 2))};
  const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
  ExpectMatrix(QuatToMatrix(WidenQuat(qx)), Matrix3{{{1, 0, 0}, {0, c, -s}, {0, s, c}}});
  // Any unit quaternion gives a rotation: orthonormal rows, determinant 1.
  const Quat q{0.1f, -0.7f, 0.3f, 0.640312f};
  const Matrix3 m = QuatToMatrix(WidenQuat(q));
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) {
      const double d = m.m[r][0] * m.m[k][0] + m.m[r][1] * m.m[k][1] + m.m[r][2] * m.m[k][2];
      EXPECT_NEAR(d, r == k ? 1.0 : 0.0, 1e-5);
    }
  const double det = m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1]) -
                     m.m[0][1] * (m.m[1][0] * m.m[2][2] - m.m[1][2] * m.m[2][0]) +
                     m.m[0][2] * (m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0]);
  EXPECT_NEAR(det, 1.0, 1e-5);
}

// ---- position-type tracks ----

TEST(PosTrack, TwoKeysWithoutTensionAreAnEvenLine) {
  std::vector<PosKey> k{MakePosKey(0, {0, 0, 0}), MakePosKey(80, {8, 0, 0})};
  PreparePosTrack(k.data(), All(k));
  ExpectPoint(k[0].tangentOut, 8, 0, 0);
  ExpectPoint(k[1].tangentIn, 8, 0, 0);
  ExpectPoint(k[0].tangentIn, 0, 0, 0);  // never written
  ExpectPoint(k[1].tangentOut, 0, 0, 0);
  ExpectPoint(EvalPosTrack(k.data(), All(k), 40), 4, 0, 0);
  ExpectPoint(EvalPosTrack(k.data(), All(k), 20), 2, 0, 0);
  ExpectPoint(EvalPosTrack(k.data(), All(k), 0), 0, 0, 0);
  // Before the first key the first segment is extended, not clamped.
  ExpectPoint(EvalPosTrack(k.data(), All(k), -40), -4, 0, 0);
  // At and after the last key: its value.
  for (int32_t tick : {80, 81, 100000, std::numeric_limits<int32_t>::max()})
    ExpectPoint(EvalPosTrack(k.data(), All(k), tick), 8, 0, 0);
}

TEST(PosTrack, TwoKeysScaleTheirTangentsByTension) {
  std::vector<PosKey> k{MakePosKey(0, {1, 2, 3}, 0.5f), MakePosKey(10, {3, 6, -1}, -1.0f)};
  PreparePosTrack(k.data(), All(k));
  ExpectPoint(k[0].tangentOut, 1, 2, -2);
  ExpectPoint(k[1].tangentIn, 4, 8, -8);
  // u = 0.5: h1 = h2 = 0.5, h3 = 0.125, h4 = -0.125.
  ExpectPoint(EvalPosTrack(k.data(), All(k), 5), 2 + 0.125 * (1 - 4), 4 + 0.125 * (2 - 8),
              1 + 0.125 * (-2 + 8));
}

TEST(PosTrack, ThreeKeysWithTensionContinuityAndBias) {
  // Unevenly spaced keys; the inner key has its own T, C, B, the first key a tension.
  std::vector<PosKey> k{MakePosKey(0, {0, 0, 0}, 0.5f, 0.9f, 0.9f),
                        MakePosKey(40, {10, 0, 0}, 0.2f, 0.5f, -0.5f),
                        MakePosKey(120, {10, 20, 0}, 0.0f, -0.7f, 0.3f)};
  PreparePosTrack(k.data(), All(k));
  // Inner key: a = 1/3, b = 2/3, g1 = (10,0,0), g2 = (0,20,0);
  // in = a (0.8*0.5*0.5 g1 + 0.8*1.5*1.5 g2), out = b (0.8*1.5*0.5 g1 + 0.8*0.5*1.5 g2).
  ExpectPoint(k[1].tangentIn, 2.0 / 3.0, 12, 0);
  ExpectPoint(k[1].tangentOut, 4, 8, 0);
  // First key: 0.5 [1.5 (10,0,0) - (10,20,0) 40 / 240]; continuity and bias unused.
  ExpectPoint(k[0].tangentOut, 0.5 * (15 - 10.0 / 6), 0.5 * (-20.0 / 6), 0);
  // Last key: 1.5 (0,20,0) - (10,20,0) 80 / 240.
  ExpectPoint(k[2].tangentIn, -10.0 / 3, 30 - 20.0 / 3, 0);

  ExpectPoint(EvalPosTrack(k.data(), All(k), 40), 10, 0, 0);  // a key time gives the key
  // Second segment, u = 0.5: 0.5 P1 + 0.5 P2 + 0.125 out1 - 0.125 in2.
  ExpectPoint(EvalPosTrack(k.data(), All(k), 80), 10 + 0.5 + 10.0 / 24, 10 + 1 - (30 - 20.0 / 3) / 8, 0);
  ExpectPoint(EvalPosTrack(k.data(), All(k), 120), 10, 20, 0);
  ExpectPoint(EvalPosTrack(k.data(), All(k), 999), 10, 20, 0);
}

TEST(PosTrack, FullTensionGivesZeroTangents) {
  std::vector<PosKey> k{MakePosKey(0, {0, 0, 0}, 1), MakePosKey(30, {5, 1, 0}, 1, 0.4f, 0.2f),
                        MakePosKey(50, {2, 7, 3}, 1), MakePosKey(90, {9, 9, 9}, 1)};
  PreparePosTrack(k.data(), All(k));
  for (const PosKey& key : k) {
    ExpectPoint(key.tangentIn, 0, 0, 0);
    ExpectPoint(key.tangentOut, 0, 0, 0);
  }
  // Zero tangents ease in and out: u = 0.5 lands halfway.
  ExpectPoint(EvalPosTrack(k.data(), All(k), 15), 2.5, 0.5, 0);
}

TEST(PosTrack, OneKeyAndNoKeys) {
  std::vector<PosKey> k{MakePosKey(64, {3, -4, 5})};
  PreparePosTrack(k.data(), All(k));
  ExpectPoint(k[0].tangentIn, 0, 0, 0);
  ExpectPoint(k[0].tangentOut, 0, 0, 0);
  for (int32_t tick : {std::numeric_limits<int32_t>::min(), 0, 64, 1000})
    ExpectPoint(EvalPosTrack(k.data(), All(k), tick), 3, -4, 5);
  // No keys: one key at the origin.
  PreparePosTrack(nullptr, Track{0, 0});
  ExpectPoint(EvalPosTrack(nullptr, Track{0, 0}, 123), 0, 0, 0);
  ExpectPoint(EvalPosTrack(k.data(), Track{0, 7}, 123), 0, 0, 0);
}

TEST(PosTrack, TrackInsideTheSharedArray) {
  // A track starting at `first` reads only its own keys.
  std::vector<PosKey> k{MakePosKey(0, {100, 100, 100}), MakePosKey(0, {0, 0, 0}),
                        MakePosKey(80, {8, 0, 0}), MakePosKey(160, {-50, -50, -50})};
  const Track t{2, 1};
  PreparePosTrack(k.data(), t);
  ExpectPoint(EvalPosTrack(k.data(), t, 40), 4, 0, 0);
  ExpectPoint(EvalPosTrack(k.data(), t, 500), 8, 0, 0);
  ExpectPoint(k[0].tangentOut, 0, 0, 0);
  ExpectPoint(k[3].tangentIn, 0, 0, 0);
}

// Keys sharing a time and values at the float limits give finite tangents and values.
TEST(PosTrack, DegenerateAndHugeInputStayFinite) {
  const std::vector<std::vector<PosKey>> tracks{
      {MakePosKey(0, {0, 0, 0}), MakePosKey(0, {5, 5, 5})},
      {MakePosKey(0, {0, 0, 0}), MakePosKey(0, {5, 5, 5}), MakePosKey(80, {1, 2, 3})},
      {MakePosKey(0, {0, 0, 0}), MakePosKey(80, {5, 5, 5}), MakePosKey(80, {1, 2, 3})},
      {MakePosKey(8, {1, 0, 0}), MakePosKey(8, {2, 0, 0}), MakePosKey(8, {3, 0, 0}), MakePosKey(8, {4, 0, 0})},
      {MakePosKey(0, {kMaxF, -kMaxF, kMaxF}, -kMaxF, kMaxF, -kMaxF),
       MakePosKey(1, {-kMaxF, kMaxF, -kMaxF}, kMaxF, -kMaxF, kMaxF),
       MakePosKey(524280, {kMaxF, kMaxF, -kMaxF}, -kMaxF, -kMaxF, -kMaxF)},
      // Out of order, as a damaged file may hold them.
      {MakePosKey(500, {1, 1, 1}), MakePosKey(0, {kMaxF, 0, 0}, 0, kMaxF, kMaxF), MakePosKey(250, {0, 0, kMaxF})},
  };
  for (std::vector<PosKey> k : tracks) {
    PreparePosTrack(k.data(), All(k));
    for (const PosKey& key : k) EXPECT_TRUE(Finite(key.tangentIn) && Finite(key.tangentOut));
    for (int32_t tick : {std::numeric_limits<int32_t>::min(), -1, 0, 1, 8, 40, 80, 300, 524280,
                         std::numeric_limits<int32_t>::max()})
      EXPECT_TRUE(Finite(EvalPosTrack(k.data(), All(k), tick))) << "tick " << tick;
  }
}

// ---- rotation tracks ----

TEST(RotTrack, TwoKeysWithoutParametersAreASlerp) {
  std::vector<RotKey> k{MakeRotKey(0, AboutZ(0), 0), MakeRotKey(80, AboutZ(kPi / 2), kPi / 2)};
  PrepareRotTrack(k.data(), All(k));
  // Both logarithms are the same segment's: the control quaternions are the keys themselves.
  ExpectQuat(k[0].ctrlOut, 0, 0, 0, 1);
  ExpectQuat(k[0].ctrlIn, 0, 0, 0, 1);
  ExpectQuat(k[1].ctrlIn, k[1].quat.x, k[1].quat.y, k[1].quat.z, k[1].quat.w);
  ExpectMatrix(EvalRotTrack(k.data(), All(k), 40), HeldYRotation(kPi / 4));
  ExpectMatrix(EvalRotTrack(k.data(), All(k), 20), HeldYRotation(kPi / 8));
  ExpectMatrix(EvalRotTrack(k.data(), All(k), -80), HeldYRotation(-kPi / 2));  // extended backwards
  ExpectMatrix(EvalRotTrack(k.data(), All(k), 80), HeldYRotation(kPi / 2));
  ExpectMatrix(EvalRotTrack(k.data(), All(k), 5000), HeldYRotation(kPi / 2));
}

TEST(RotTrack, TensionOnAnEndKeyBendsItsControls) {
  std::vector<RotKey> k{MakeRotKey(0, AboutZ(0), 0, {0, 0, 1}, 0.5f), MakeRotKey(40, AboutZ(kPi / 2), kPi / 2),
                        MakeRotKey(120, AboutZ(kPi), kPi / 2)};
  PrepareRotTrack(k.data(), All(k));
  // First key: A = G = (0,0,pi/4); tm = 0.25, so gIn = -A/4 and gOut = A/4.
  const Quat in0 = AboutZ(-kPi / 8), out0 = AboutZ(kPi / 8);
  ExpectQuat(k[0].ctrlIn, in0.x, in0.y, in0.z, in0.w);
  ExpectQuat(k[0].ctrlOut, out0.x, out0.y, out0.z, out0.w);
  // Inner key, keys at 0, 40, 120: fp = 2/3, fn = 4/3, so gIn = (fn - 1)/2 A = A/6 and
  // gOut = (1 - fp)/2 A = A/6: both controls turn on by pi/12.
  const Quat c1 = AboutZ(kPi / 2 + kPi / 12);
  ExpectQuat(k[1].ctrlIn, c1.x, c1.y, c1.z, c1.w);
  ExpectQuat(k[1].ctrlOut, c1.x, c1.y, c1.z, c1.w);
  // Last key: no tension, the key itself.
  ExpectQuat(k[2].ctrlIn, 0, 0, 1, 0);
  ExpectQuat(k[2].ctrlOut, 0, 0, 1, 0);
  // Every key time gives its key's orientation.
  ExpectMatrix(EvalRotTrack(k.data(), All(k), 0), HeldYRotation(0));
  ExpectMatrix(EvalRotTrack(k.data(), All(k), 40), HeldYRotation(kPi / 2));
  ExpectMatrix(EvalRotTrack(k.data(), All(k), 120), HeldYRotation(kPi));
}

TEST(RotTrack, InnerKeyWithContinuityAndBiasBetweenTwoAxes) {
  // A quarter turn about z, then a quarter turn about x; values worked out independently from
  // the rules for T = 0.2, C = 0.5, B = -0.5 at the inner key.
  const float h = static_cast<float>(std::sqrt(0.5));
  std::vector<RotKey> k{MakeRotKey(0, Quat{0, 0, 0, 1}, 0),
                        MakeRotKey(40, Quat{0, 0, h, h}, kPi / 2, {0, 0, 1}, 0.2f, 0.5f, -0.5f),
                        MakeRotKey(120, Quat{0.5f, 0.5f, 0.5f, 0.5f}, kPi / 2, {1, 0, 0})};
  PrepareRotTrack(k.data(), All(k));
  ExpectQuat(k[1].ctrlIn, -0.177974454, -0.177974454, 0.773432018, 0.581767222, 1e-7);
  ExpectQuat(k[1].ctrlOut, -0.200832258, -0.200832258, 0.877454515, 0.386531219, 1e-7);
  ExpectMatrix(EvalRotTrack(k.data(), All(k), 40), QuatToMatrix(QuatD{0, 0, h, h}));
  // Halfway through the second segment the orientation is a proper rotation.
  const Matrix3 m = EvalRotTrack(k.data(), All(k), 80);
  for (int r = 0; r < 3; ++r)
    EXPECT_NEAR(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2], 1.0, 1e-4);
}

TEST(RotTrack, WholeTurnsFromTheStoredAngles) {
  // Stored angle 4 pi + 0.1: two extra turns, a quarter of the way is pi + 0.025 round.
  const double big = 4 * kPi + 0.1;
  std::vector<RotKey> up{MakeRotKey(0, AboutZ(0), 0), MakeRotKey(80, AboutZ(big), static_cast<float>(big))};
  PrepareRotTrack(up.data(), All(up));
  ExpectMatrix(EvalRotTrack(up.data(), All(up), 20), HeldYRotation(big / 4), 1e-4);
  // -(2 pi + 0.1): one turn back, which takes the short way, -0.1 over the segment.
  const double back = -(2 * kPi + 0.1);
  std::vector<RotKey> down{MakeRotKey(0, AboutZ(0), 0), MakeRotKey(80, AboutZ(back), static_cast<float>(back))};
  PrepareRotTrack(down.data(), All(down));
  ExpectMatrix(EvalRotTrack(down.data(), All(down), 20), HeldYRotation(-0.025), 1e-4);
  // Just under a turn stored (2 pi - 0.1) ends at the same orientation with no extra turn;
  // with no sign flip the slerp goes the whole stored way round.
  const double most = 2 * kPi - 0.1;
  std::vector<RotKey> plain{MakeRotKey(0, AboutZ(0), 0), MakeRotKey(80, AboutZ(most), static_cast<float>(most))};
  PrepareRotTrack(plain.data(), All(plain));
  ExpectMatrix(EvalRotTrack(plain.data(), All(plain), 20), HeldYRotation(most / 4), 1e-4);
}

TEST(RotTrack, AngleJumpTakesTheLogarithmFromTheAxis) {
  // An angle step beyond 2 pi - 0.00001: the logarithm on that side is the axis scaled by
  // atan2(|axis|, 0) = pi/2, not the (tiny) turn between the orientations.
  const double step = 2 * kPi + 0.2;
  std::vector<RotKey> k{MakeRotKey(0, AboutZ(0), 0, {0, 0, 1}, 0.5f), MakeRotKey(80, AboutZ(step), static_cast<float>(step))};
  PrepareRotTrack(k.data(), All(k));
  // First key, tension 0.5: gOut = A/4 with A = (0, 0, pi/2).
  const Quat out0 = StoreQuat(QuatExp(QuatD{0, 0, kPi / 8, 0}));
  ExpectQuat(k[0].ctrlOut, out0.x, out0.y, out0.z, out0.w);
  // A step just under the threshold takes it from the orientations. Their dot product is
  // negative, so the next one is replaced by its normalised conjugate, (0, 0, -sin 0.05,
  // -cos 0.05), which is still the long way round from the identity: a logarithm of
  // -(pi - 0.05) about z, of which tension 0.5 takes a quarter.
  const double under = 2 * kPi - 0.1;
  std::vector<RotKey> n{MakeRotKey(0, AboutZ(0), 0, {0, 0, 1}, 0.5f), MakeRotKey(80, AboutZ(under), static_cast<float>(under))};
  PrepareRotTrack(n.data(), All(n));
  const Quat outN = AboutZ(-(kPi - 0.05) / 2);
  ExpectQuat(n[0].ctrlOut, outN.x, outN.y, outN.z, outN.w);
}

TEST(RotTrack, OneKeyAndNoKeys) {
  std::vector<RotKey> k{MakeRotKey(16, AboutZ(1.0), 1.0f)};
  PrepareRotTrack(k.data(), All(k));
  ExpectQuat(k[0].ctrlIn, 0, 0, 0, 0);
  for (int32_t tick : {-100000, 0, 16, 99999}) ExpectMatrix(EvalRotTrack(k.data(), All(k), tick), HeldYRotation(1.0));
  PrepareRotTrack(nullptr, Track{0, 0});
  ExpectMatrix(EvalRotTrack(nullptr, Track{0, 0}, 5), HeldYRotation(0));
}

TEST(RotTrack, DegenerateAndHugeInputStayFinite) {
  const Quat one{0, 0, 0, 1};
  const std::vector<std::vector<RotKey>> tracks{
      // Keys sharing a time, zero-angle steps, a zero axis.
      {MakeRotKey(0, one, 0, {0, 0, 0}), MakeRotKey(0, one, 0, {0, 0, 0}), MakeRotKey(0, one, 0, {0, 0, 0})},
      {MakeRotKey(0, one, 0), MakeRotKey(0, AboutZ(1), 1), MakeRotKey(80, AboutZ(2), 1)},
      // Antiparallel neighbours and the zero quaternion.
      {MakeRotKey(0, one, 0), MakeRotKey(40, Quat{0, 0, 0, -1}, 0), MakeRotKey(80, Quat{0, 0, 0, 0}, 0)},
      // Values at the float limits.
      {MakeRotKey(0, Quat{kMaxF, -kMaxF, kMaxF, kMaxF}, kMaxF, {kMaxF, kMaxF, -kMaxF}, kMaxF, -kMaxF, kMaxF),
       MakeRotKey(8, Quat{-kMaxF, kMaxF, 0, -kMaxF}, -kMaxF, {-kMaxF, 0, kMaxF}, -kMaxF, kMaxF, -kMaxF),
       MakeRotKey(524280, Quat{1e-30f, 0, 0, 1e-30f}, kMaxF, {1, 1, 1}, -kMaxF, -kMaxF, -kMaxF)},
  };
  for (std::vector<RotKey> k : tracks) {
    PrepareRotTrack(k.data(), All(k));
    for (const RotKey& key : k) EXPECT_TRUE(Finite(key.ctrlIn) && Finite(key.ctrlOut));
    for (int32_t tick : {std::numeric_limits<int32_t>::min(), -3, 0, 4, 20, 60, 524279,
                         std::numeric_limits<int32_t>::max()})
      EXPECT_TRUE(Finite(EvalRotTrack(k.data(), All(k), tick))) << "tick " << tick;
  }
}

}  // namespace
