#pragma once
// Keyframe tracks: TCB splines for position-type tracks (object positions, camera positions and
// targets, camera roll) and quaternion splines with whole extra turns for rotation tracks. Each
// track is prepared once while its scene is read and evaluated every frame.
#include <cstdint>

#include "scene3d/scene.h"

struct Matrix3 {
  float m[3][3];  // rows; column-vector transform v' = M v
};
static_assert(sizeof(Matrix3) == 36);

// A track: its key count and the index of its first key in posKeys or rotKeys.
struct Track {
  int32_t count;
  int32_t first;
};

// A quaternion in double precision. The quaternion operations work on it, and every
// intermediate of a rotation track (its keys' accumulation, the control quaternions, the three
// interpolations of an evaluation) stays in it from one operation to the next: only what a key
// record stores (`quat`, `ctrlIn`, `ctrlOut`) is rounded to a `Quat`, and only the returned
// matrix's entries are rounded to floats.
struct QuatD {
  double x, y, z, w;
};

QuatD WidenQuat(const Quat& q);  // exact
Quat StoreQuat(const QuatD& q);  // each component rounded once, saturated at the float range

QuatD QuatMul(const QuatD& a, const QuatD& b);
double QuatDot(const QuatD& a, const QuatD& b);
QuatD QuatInverse(const QuatD& a);
QuatD QuatConjNorm(const QuatD& a);
QuatD QuatLnRel(const QuatD& a, const QuatD& b);
QuatD QuatLnPlain(const Point3& v, double w);
QuatD QuatExp(const QuatD& g);
QuatD QuatSlerpSpin(const QuatD& a, const QuatD& b, double t, double spins);
Matrix3 QuatToMatrix(const QuatD& q);

// Tangents and control quaternions of the track's keys in `keys` (the scene's posKeys or
// rotKeys being read).
void PreparePosTrack(PosKey* keys, Track track);
void PrepareRotTrack(RotKey* keys, Track track);

// The track at `tick`. A track of no keys stands for one key at the origin: the point (0, 0, 0),
// and no rotation.
Point3 EvalPosTrack(const PosKey* keys, Track track, int32_t tick);
Matrix3 EvalRotTrack(const RotKey* keys, Track track, int32_t tick);
