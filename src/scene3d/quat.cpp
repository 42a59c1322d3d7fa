// Quaternion operations of the rotation tracks: product, inverse, logarithms and exponential,
// the spherical interpolation with whole extra turns, and the rotation matrix in held axes.
// Every operation takes and gives double-precision quaternions, so a chain of them rounds
// nothing on the way; the callers round what they store.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "musl/maths.h"

#include "scene3d/float_store.h"
#include "scene3d/tracks.h"

namespace {

double SumSquares3(double x, double y, double z) { return x * x + y * y + z * z; }

// The length of (x, y, z). The squares of a vector built from floats and the weights of a TCB
// key can overflow a double (a tangent of 1e200 from tension, continuity and bias near the float
// limit); such a vector is measured scaled down by 2^-600, which is exact, so the result stays
// finite and the same on every machine. Every vector the show's own scenes give takes the
// direct path, as written.
double Length3(double x, double y, double z) {
  const double sum = SumSquares3(x, y, z);
  if (sum <= std::numeric_limits<double>::max()) return std::sqrt(sum);
  constexpr double kDown = 0x1p-600, kUp = 0x1p600;
  return std::sqrt(SumSquares3(x * kDown, y * kDown, z * kDown)) * kUp;
}

}  // namespace

QuatD WidenQuat(const Quat& q) { return {q.x, q.y, q.z, q.w}; }

Quat StoreQuat(const QuatD& q) { return {StoreFloat(q.x), StoreFloat(q.y), StoreFloat(q.z), StoreFloat(q.w)}; }

QuatD QuatMul(const QuatD& a, const QuatD& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
          a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

double QuatDot(const QuatD& a, const QuatD& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// The sum of squares is zero only for the zero quaternion (the squares of float-sized values
// do not underflow a double); a tiny quaternion's inverse is huge but finite.
QuatD QuatInverse(const QuatD& a) {
  const double n = QuatDot(a, a);
  const double s = n == 0.0 ? 1.0 : 1.0 / n;
  return {-a.x * s, -a.y * s, -a.z * s, a.w * s};
}

QuatD QuatConjNorm(const QuatD& a) {
  double m = std::sqrt(QuatDot(a, a));
  if (m == 0.0) m = 1.0;
  return {-a.x / m, -a.y / m, -a.z / m, a.w / m};
}

QuatD QuatLnRel(const QuatD& a, const QuatD& b) {
  const QuatD r = QuatMul(QuatInverse(a), b);
  const double l = std::sqrt(SumSquares3(r.x, r.y, r.z));
  double theta = musl::atan2(l, QuatDot(a, b));
  if (l != 0.0) theta = theta / l;
  return {r.x * theta, r.y * theta, r.z * theta, 0.0};
}

QuatD QuatLnPlain(const Point3& v, double w) {
  const double theta = musl::atan2(std::sqrt(SumSquares3(v.x, v.y, v.z)), w);
  return {v.x * theta, v.y * theta, v.z * theta, 0.0};
}

QuatD QuatExp(const QuatD& g) {
  const double theta = Length3(g.x, g.y, g.z);
  const double s = theta > 0.0 ? musl::sin(theta) / theta : 1.0;
  return {g.x * s, g.y * s, g.z * s, musl::cos(theta)};
}

QuatD QuatSlerpSpin(const QuatD& a, const QuatD& b, double t, double spins) {
  const double c = QuatDot(a, b);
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
  return {k0 * a.x + k1 * b.x, k0 * a.y + k1 * b.y, k0 * a.z + k1 * b.z, k0 * a.w + k1 * b.w};
}

// The rotation of q with its second and third axes exchanged, transposed: object space (held
// axes) into the scene's held axes. Each entry is at most 2 in magnitude, whatever q's length,
// and is rounded to a float once.
Matrix3 QuatToMatrix(const QuatD& q) {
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
