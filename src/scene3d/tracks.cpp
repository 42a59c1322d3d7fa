// Keyframe tracks: TCB tangents of the position-type tracks and control quaternions of the
// rotation tracks, computed once at reading, and the per-frame evaluation of both.
//
// Key times are integers; every time difference is taken in 64 bits, so no tick value can
// overflow it, and converted to double. Keys sharing one time are allowed: a ratio whose time
// span is zero is replaced by its value for evenly spaced keys while preparing, and a zero-length
// segment (reachable only before the first key, when the first two keys share their time) holds
// its first key.
#include <cmath>
#include <cstdint>

#include "scene3d/float_store.h"
#include "scene3d/tracks.h"

namespace {

constexpr double kTwoPiLessEpsilon = 6.283175307179587;  // 2 pi - 0.00001
constexpr double kInvTwoPi = 0.15915494309189535;

double Span(int32_t from, int32_t to) {
  return static_cast<double>(static_cast<int64_t>(to) - static_cast<int64_t>(from));
}

// num / den, or `even` (the value for evenly spaced keys) when the time span den is zero.
double TimeRatio(double num, double den, double even) { return den == 0.0 ? even : num / den; }

struct Vec3d {
  double x, y, z;
};

Vec3d Diff(const Point3& a, const Point3& b) {  // a - b
  return {static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y,
          static_cast<double>(a.z) - b.z};
}

Point3 StorePoint(double x, double y, double z) {
  return {StoreFloat(x), StoreFloat(y), StoreFloat(z)};
}

// ---- position-type tracks ----

void PrepareTwoKeys(PosKey& k0, PosKey& k1) {
  const Vec3d g = Diff(k1.value, k0.value);
  const double s0 = 1.0 - k0.tension, s1 = 1.0 - k1.tension;
  k0.tangentOut = StorePoint(s0 * g.x, s0 * g.y, s0 * g.z);
  k1.tangentIn = StorePoint(s1 * g.x, s1 * g.y, s1 * g.z);
}

void PrepareInnerKey(const PosKey& prev, PosKey& key, const PosKey& next) {
  const double d = Span(prev.time, next.time);
  const double a = TimeRatio(Span(prev.time, key.time), d, 0.5);
  const double b = TimeRatio(Span(key.time, next.time), d, 0.5);
  const Vec3d g1 = Diff(key.value, prev.value), g2 = Diff(next.value, key.value);
  const double t = 1.0 - key.tension;
  const double cMinus = 1.0 - key.continuity, cPlus = 1.0 + key.continuity;
  const double bMinus = 1.0 - key.bias, bPlus = 1.0 + key.bias;
  const double in1 = t * cMinus * bPlus, in2 = t * cPlus * bMinus;
  const double out1 = t * cPlus * bPlus, out2 = t * cMinus * bMinus;
  key.tangentIn = StorePoint(a * (in1 * g1.x + in2 * g2.x), a * (in1 * g1.y + in2 * g2.y),
                             a * (in1 * g1.z + in2 * g2.z));
  key.tangentOut = StorePoint(b * (out1 * g1.x + out2 * g2.x), b * (out1 * g1.y + out2 * g2.y),
                              b * (out1 * g1.z + out2 * g2.z));
}

// An end tangent of a track of three or more keys: (1 - T) [1.5 nearDiff - farDiff ratio], where
// nearDiff and farDiff run from the end key to its neighbour and to the key beyond (first key) or
// the other way (last key), and ratio is span(end, near) / (2 span(end, far)).
Point3 EndTangent(float tension, const Vec3d& nearDiff, const Vec3d& farDiff, double ratio) {
  const double t = 1.0 - tension;
  return StorePoint(t * (1.5 * nearDiff.x - farDiff.x * ratio),
                    t * (1.5 * nearDiff.y - farDiff.y * ratio),
                    t * (1.5 * nearDiff.z - farDiff.z * ratio));
}

void PrepareEndKeys(PosKey* k, int32_t n) {
  const PosKey &k0 = k[0], &k1 = k[1], &k2 = k[2];
  k[0].tangentOut = EndTangent(k0.tension, Diff(k1.value, k0.value), Diff(k2.value, k0.value),
                               TimeRatio(Span(k0.time, k1.time), 2.0 * Span(k0.time, k2.time), 0.25));
  const PosKey &e = k[n - 1], &m1 = k[n - 2], &m2 = k[n - 3];
  k[n - 1].tangentIn = EndTangent(e.tension, Diff(e.value, m1.value), Diff(e.value, m2.value),
                                  TimeRatio(Span(m1.time, e.time), 2.0 * Span(m2.time, e.time), 0.25));
}

// ---- rotation tracks ----
// The logarithms, their blends and the exponentials stay in double; a key stores its two
// control quaternions rounded once.

// The logarithm of the turn from key `earlier` to key `later`, taken from the later key's axis
// alone after a step of a whole turn or more, else from the two orientations; of those, the
// neighbour's (the later key's when `keyIsEarlier`, the key being prepared being the other) is
// replaced by its normalised conjugate when the two point apart.
QuatD LnAcross(const RotKey& earlier, const RotKey& later, bool keyIsEarlier) {
  if (std::fabs(static_cast<double>(later.angle) - earlier.angle) > kTwoPiLessEpsilon)
    return QuatLnPlain(later.axis, 0.0);
  const QuatD q = WidenQuat((keyIsEarlier ? earlier : later).quat);
  QuatD r = WidenQuat((keyIsEarlier ? later : earlier).quat);
  if (QuatDot(r, q) < 0.0) r = QuatConjNorm(r);
  return keyIsEarlier ? QuatLnRel(q, r) : QuatLnRel(r, q);
}

QuatD Blend(double ka, const QuatD& a, double kg, const QuatD& g) {
  return {0.5 * (ka * a.x + kg * g.x), 0.5 * (ka * a.y + kg * g.y), 0.5 * (ka * a.z + kg * g.z),
          0.5 * (ka * a.w + kg * g.w)};
}

void PrepareRotKey(const RotKey* prev, RotKey& key, const RotKey* next) {
  QuatD a{}, g{};
  if (prev != nullptr) a = LnAcross(*prev, key, false);
  if (next != nullptr) g = LnAcross(key, *next, true);
  if (prev == nullptr) a = g;
  if (next == nullptr) g = a;

  const double c = std::fabs(static_cast<double>(key.continuity));
  double fp = 1.0, fn = 1.0;
  if (prev != nullptr && next != nullptr) {
    const double d = Span(prev->time, next->time);
    fp = TimeRatio(Span(prev->time, key.time), 0.5 * d, 1.0);
    fn = TimeRatio(Span(key.time, next->time), 0.5 * d, 1.0);
    fp = fp + c - c * fp;
    fn = fn + c - c * fn;
  }

  const double tm = 0.5 * (1.0 - key.tension);
  const double cm = 1.0 - key.continuity, cp = 2.0 - cm;
  const double bm = 1.0 - key.bias, bp = 2.0 - bm;
  const double ksm = 1.0 - tm * cm * bp * fp;
  const double ksp = -tm * cp * bm * fp;
  const double kdm = tm * cp * bp * fn;
  const double kdp = tm * cm * bm * fn - 1.0;

  const QuatD q = WidenQuat(key.quat);
  key.ctrlIn = StoreQuat(QuatMul(q, QuatExp(Blend(kdm, a, kdp, g))));
  key.ctrlOut = StoreQuat(QuatMul(q, QuatExp(Blend(ksm, a, ksp, g))));
}

// The segment of a track of n >= 2 keys holding `tick`, which is before the last key's time:
// the index i of its second key (the first key from the second on that is later than tick) and
// the fraction u along it. Works for PosKey and RotKey alike.
template <class Key>
int32_t FindSegment(const Key* k, int32_t n, int32_t tick, double& u) {
  int32_t i = 1;
  while (i < n - 1 && tick >= k[i].time) ++i;
  u = TimeRatio(Span(k[i - 1].time, tick), Span(k[i - 1].time, k[i].time), 0.0);
  return i;
}

}  // namespace

void PreparePosTrack(PosKey* keys, Track track) {
  const int32_t n = track.count;
  if (n < 2) return;
  PosKey* k = keys + track.first;
  if (n == 2) {
    PrepareTwoKeys(k[0], k[1]);
    return;
  }
  for (int32_t i = 1; i < n - 1; ++i) PrepareInnerKey(k[i - 1], k[i], k[i + 1]);
  PrepareEndKeys(k, n);
}

void PrepareRotTrack(RotKey* keys, Track track) {
  const int32_t n = track.count;
  if (n < 2) return;
  RotKey* k = keys + track.first;
  for (int32_t i = 1; i < n - 1; ++i) PrepareRotKey(&k[i - 1], k[i], &k[i + 1]);
  PrepareRotKey(nullptr, k[0], &k[1]);
  PrepareRotKey(&k[n - 2], k[n - 1], nullptr);
}

Point3 EvalPosTrack(const PosKey* keys, Track track, int32_t tick) {
  const int32_t n = track.count;
  if (n <= 0) return {0.0f, 0.0f, 0.0f};
  const PosKey* k = keys + track.first;
  if (n == 1 || tick >= k[n - 1].time) return k[n - 1].value;
  double u;
  const int32_t i = FindSegment(k, n, tick, u);
  const PosKey& p0 = k[i - 1];
  const PosKey& p1 = k[i];
  const double u2 = u * u, u3 = u2 * u;
  const double h1 = 2.0 * u3 - 3.0 * u2 + 1.0;
  const double h2 = 3.0 * u2 - 2.0 * u3;
  const double h3 = u3 - 2.0 * u2 + u;
  const double h4 = u3 - u2;
  const Point3 &o = p0.tangentOut, &in = p1.tangentIn;
  return StorePoint(p0.value.x * h1 + p1.value.x * h2 + o.x * h3 + in.x * h4,
                    p0.value.y * h1 + p1.value.y * h2 + o.y * h3 + in.y * h4,
                    p0.value.z * h1 + p1.value.z * h2 + o.z * h3 + in.z * h4);
}

Matrix3 EvalRotTrack(const RotKey* keys, Track track, int32_t tick) {
  const int32_t n = track.count;
  if (n <= 0) return QuatToMatrix({0.0, 0.0, 0.0, 1.0});
  const RotKey* k = keys + track.first;
  if (n == 1 || tick >= k[n - 1].time) return QuatToMatrix(WidenQuat(k[n - 1].quat));
  double u;
  const int32_t i = FindSegment(k, n, tick, u);
  const RotKey& r0 = k[i - 1];
  const RotKey& r1 = k[i];
  // Whole extra turns: the stored angle difference over 2 pi, truncated towards zero.
  const double spins = std::trunc((static_cast<double>(r1.angle) - r0.angle) * kInvTwoPi);
  const QuatD q1 = QuatSlerpSpin(WidenQuat(r0.quat), WidenQuat(r1.quat), u, spins);
  const QuatD q2 = QuatSlerpSpin(WidenQuat(r0.ctrlOut), WidenQuat(r1.ctrlIn), u, spins);
  return QuatToMatrix(QuatSlerpSpin(q1, q2, 2.0 * u * (1.0 - u), 0.0));
}
