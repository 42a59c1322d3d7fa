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

Quat quatMul(const Quat& a, const Quat& b);
float quatDot(const Quat& a, const Quat& b);
Quat quatInverse(const Quat& a);
Quat quatConjNorm(const Quat& a);
Quat quatLnRel(const Quat& a, const Quat& b);
Quat quatLnPlain(const Point3& v, float w);
Quat quatExp(const Quat& g);
Quat quatSlerpSpin(const Quat& a, const Quat& b, float t, float spins);
Matrix3 quatToMatrix(const Quat& q);

// Tangents and control quaternions of the track's keys in `keys` (the scene's posKeys or
// rotKeys being read).
void preparePosTrack(PosKey* keys, Track track);
void prepareRotTrack(RotKey* keys, Track track);

// The track at `tick`. A track of no keys stands for one key at the origin: the point (0, 0, 0),
// and no rotation.
Point3 evalPosTrack(const PosKey* keys, Track track, int32_t tick);
Matrix3 evalRotTrack(const RotKey* keys, Track track, int32_t tick);
