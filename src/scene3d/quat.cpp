// Quaternion operations of the rotation tracks: product, inverse, logarithms and exponential,
// the spherical interpolation with whole extra turns, and the rotation matrix in held axes.
// Every operation computes in double and stores floats through StoreFloat.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "musl/maths.h"

#include "scene3d/float_store.h"
#include "scene3d/tracks.h"

namespace {

Quat MakeQuat(double x, double y, double z, double w) {
  return {StoreFloat(x), StoreFloat(y), StoreFloat(z), StoreFloat(w)};
}

double SumSquares3(double x, double y, double z) { return x * x + y * y + z * z; }

}  // namespace

Quat quatMul(const Quat& a, const Quat& b) {
  const double ax = a.x, ay = a.y, az = a.z, aw = a.w;
  const double bx = b.x, by = b.y, bz = b.z, bw = b.w;
  return MakeQuat(aw * bx + ax * bw + ay * bz - az * by, aw * by + ay * bw + az * bx - ax * bz,
                  aw * bz + az * bw + ax * by - ay * bx, aw * bw - ax * bx - ay * by - az * bz);
}

float quatDot(const Quat& a, const Quat& b) { return StoreFloat(QuatDotWide(a, b)); }

// The squares of float components are normal doubles, so the sum is zero only for the zero
// quaternion; the result of a tiny quaternion saturates instead of overflowing.
Quat quatInverse(const Quat& a) {
  const double n = SumSquares3(a.x, a.y, a.z) + static_cast<double>(a.w) * a.w;
  const double s = n == 0.0 ? 1.0 : 1.0 / n;
  return MakeQuat(-a.x * s, -a.y * s, -a.z * s, a.w * s);
}

Quat quatConjNorm(const Quat& a) {
  double m = std::sqrt(SumSquares3(a.x, a.y, a.z) + static_cast<double>(a.w) * a.w);
  if (m == 0.0) m = 1.0;
  return MakeQuat(-a.x / m, -a.y / m, -a.z / m, a.w / m);
}

Quat quatLnRel(const Quat& a, const Quat& b) {
  const Quat r = quatMul(quatInverse(a), b);
  const double l = std::sqrt(SumSquares3(r.x, r.y, r.z));
  double theta = musl::atan2(l, QuatDotWide(a, b));
  if (l != 0.0) theta = theta / l;
  return MakeQuat(r.x * theta, r.y * theta, r.z * theta, 0.0);
}

Quat quatLnPlain(const Point3& v, float w) {
  const double theta = musl::atan2(std::sqrt(SumSquares3(v.x, v.y, v.z)), static_cast<double>(w));
  return MakeQuat(v.x * theta, v.y * theta, v.z * theta, 0.0);
}

Quat quatExp(const Quat& g) {
  const double theta = std::sqrt(SumSquares3(g.x, g.y, g.z));
  const double s = theta > 0.0 ? musl::sin(theta) / theta : 1.0;
  return MakeQuat(g.x * s, g.y * s, g.z * s, musl::cos(theta));
}

Quat quatSlerpSpin(const Quat& a, const Quat& b, float t, float spins) {
  const double c = QuatDotWide(a, b);
  double k0, k1;
  if (1.0 - c < 0.000001) {
    k0 = 1.0 - t;
    k1 = t;
  } else {
    // A product of quaternions longer than 1 can give c below -1, where acos is undefined; it
    // is taken as -1. sin(acos(-1)) is about 1.2e-16 in double, never 0, and every other angle
    // here is at least acos(1 - 1e-6), so the divisions are safe.
    const double theta = musl::acos(std::max(c, -1.0));
    const double phi = theta + spins * std::numbers::pi;
    const double sinTheta = musl::sin(theta);
    k0 = musl::sin(theta - t * phi) / sinTheta;
    k1 = musl::sin(t * phi) / sinTheta;
  }
  return MakeQuat(k0 * a.x + k1 * b.x, k0 * a.y + k1 * b.y, k0 * a.z + k1 * b.z,
                  k0 * a.w + k1 * b.w);
}

// The rotation of q with its second and third axes exchanged, transposed: object space (held
// axes) into the scene's held axes. Each entry is at most 2 in magnitude, whatever q's length.
Matrix3 quatToMatrix(const Quat& q) {
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  const double n = x * x + y * y + z * z + w * w;
  const double s = n == 0.0 ? 1.0 : 2.0 / n;
  Matrix3 m;
  m.m[0][0] = StoreFloat(1.0 - s * (y * y + z * z));
  m.m[0][1] = StoreFloat(s * (x * z - w * y));
  m.m[0][2] = StoreFloat(s * (x * y + w * z));
  m.m[1][0] = StoreFloat(s * (x * z + w * y));
  m.m[1][1] = StoreFloat(1.0 - s * (x * x + y * y));
  m.m[1][2] = StoreFloat(s * (y * z - w * x));
  m.m[2][0] = StoreFloat(s * (x * y - w * z));
  m.m[2][1] = StoreFloat(s * (y * z + w * x));
  m.m[2][2] = StoreFloat(1.0 - s * (x * x + z * z));
  return m;
}
