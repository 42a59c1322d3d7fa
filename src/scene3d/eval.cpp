// The camera's ViewMatrix and each object's ObjectMatrix at a scene time, from the active
// scene's keyframe tracks. Intermediates are held in double and stored as floats.
#include "scene3d/eval.h"

#include <cmath>

#include "musl/maths.h"

#include "scene3d/float_store.h"
#include "scene3d/tracks.h"

namespace {

// The roll is turned into radians with this short pi and 1/180, as the show always has.
constexpr double kRollPi = 3.1415926;
constexpr double kInvDegrees = 0.005555555555555555;
constexpr double kHalfPi = 1.5707963267948966;

struct Row3 {
  double x, y, z;
};

double Dot(const Row3& r, const Point3& p) { return r.x * p.x + r.y * p.y + r.z * p.z; }

// Yaw (cos, sin) and pitch of the line of sight d. Straight above or below the target the
// horizontal length is zero: the yaw is then taken as 0 and the pitch as the limit of
// atan2(-d.y / h, 1), -90 degrees looking up, +90 looking down, 0 when camera and target meet.
void LineOfSight(double dx, double dy, double dz, double& cy, double& sy, double& pitch) {
  const double h = std::sqrt(dz * dz + dx * dx);
  if (h == 0.0) {
    cy = 1.0;
    sy = 0.0;
    pitch = dy > 0.0 ? -kHalfPi : (dy < 0.0 ? kHalfPi : 0.0);
    return;
  }
  cy = dz / h;
  sy = -dx / h;
  pitch = musl::atan2(-dy / h, 1.0);
}

void StoreRow(float* out, const Row3& r) {
  out[0] = StoreFloat(r.x);
  out[1] = StoreFloat(r.y);
  out[2] = StoreFloat(r.z);
}

}  // namespace

void EvalCamera(int32_t frame, Matrix& view) {
  const Scene3D& s = *ActiveScene;
  const SceneCamera& cam = s.cameras[0];
  const PosKey* keys = s.posKeys.data();
  const Point3 p = EvalPosTrack(keys, {cam.posKeyCount, cam.posKeyFirst}, frame);
  const Point3 g = EvalPosTrack(keys, {cam.targetKeyCount, cam.targetKeyFirst}, frame);
  const double roll = static_cast<double>(EvalPosTrack(keys, {cam.rollKeyCount, cam.rollKeyFirst}, frame).x) *
                      kRollPi * kInvDegrees;

  double cy, sy, pitch;
  LineOfSight(static_cast<double>(g.x) - p.x, static_cast<double>(g.y) - p.y,
              static_cast<double>(g.z) - p.z, cy, sy, pitch);
  const double cp = musl::cos(pitch), sp = musl::sin(pitch);
  const double cr = musl::cos(roll), sr = musl::sin(roll);

  const Row3 r0{cr * cy + sp * sy * sr, -sr * cp, sy * cr - sp * cy * sr};
  const Row3 r1{cy * sr - sp * sy * cr, cp * cr, sp * cy * cr + sy * sr};
  const Row3 r2{-cp * sy, -sp, cp * cy};
  StoreRow(view.m + 0, r0);
  StoreRow(view.m + 3, r1);
  StoreRow(view.m + 6, r2);
  view.m[9] = StoreFloat(-Dot(r0, p));
  view.m[10] = StoreFloat(-Dot(r1, p));
  view.m[11] = StoreFloat(-Dot(r2, p));
}

void EvalObject(int32_t frame, int32_t i, const Matrix& view, Matrix& out) {
  const Scene3D& s = *ActiveScene;
  const SceneObject& o = s.objects[static_cast<size_t>(s.nodeOrder[static_cast<size_t>(i)])];
  const Point3 p = EvalPosTrack(s.posKeys.data(), {o.posKeyCount, o.posKeyFirst}, frame);
  const Matrix3 r = EvalRotTrack(s.rotKeys.data(), {o.rotKeyCount, o.rotKeyFirst}, frame);
  const float* v = view.m;
  for (int row = 0; row < 3; ++row) {
    const double v0 = v[row * 3], v1 = v[row * 3 + 1], v2 = v[row * 3 + 2];
    for (int c = 0; c < 3; ++c)
      out.m[row * 3 + c] = StoreFloat(v0 * r.m[0][c] + v1 * r.m[1][c] + v2 * r.m[2][c]);
    out.m[9 + row] = StoreFloat(v0 * p.x + v1 * p.y + v2 * p.z + v[9 + row]);
  }
}
