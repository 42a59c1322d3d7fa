#pragma once
// The scene model: one 3D scene of the show as the reader leaves it in memory. Flat arrays of
// vertices, faces, mapping coordinates and face codes, the mesh objects, the cameras, the
// keyframe tracks, two draw lists, and the constants the rasteriser uses for the scene.
//
// Conventions of every scene:
// - Held coordinates: the file's second and third coordinates are exchanged for vertices and
//   position keys, so y points up; rotation-key axes and mesh-matrix rows are held as stored.
// - Time: ticks, 1/8 of an animation frame; a key's time is its frame number x 8.
// - All meshes share one numbering of vertices and one of faces, in file order, starting at 4:
//   records 0-3 of every per-vertex and per-face array are reserved (the clipper uses them as
//   scratch). References are byte offsets, number x 12, the same in every per-vertex array.
#include <cstddef>
#include <cstdint>
#include <vector>

struct Point3 {
  float x, y, z;
};

// Three byte offsets into the per-vertex arrays, in file order.
struct Face {
  int32_t a, b, c;
};

// Bits 0-7: texture page; bit 8: the face's object is marked ('*' in its name), drawn additively.
using FaceCode = int32_t;
inline constexpr FaceCode kFaceMarked = 0x100;

// u x 65535 and v x 65535 (v not inverted); the third float is never read.
struct MapCoord {
  float u, v, unused;
};

// scale = projScale / z; x and y are signed 16.16 screen positions.
struct ProjectedVertex {
  float scale;
  int32_t x, y;
};

inline constexpr int kSceneNameChars = 32;  // 31 characters and the terminating zero

struct SceneObject {
  char name[kSceneNameChars];
  int32_t vertexCount;
  int32_t faceCount;
  int32_t vertexOffset;  // global vertex number of the first vertex x 12
  int32_t faceOffset;    // global face number of the first face x 12
  int32_t posKeyCount;
  int32_t rotKeyCount;
  int32_t posKeyFirst;
  int32_t rotKeyFirst;
  int32_t nodeId;
  float meshAxes[3][3];  // mesh matrix rows 0-2 as stored (local X, Y, Z in file coordinates)
  int32_t drawNumber;    // 0-49 drawn whole in order, -1 depth-sorted, 50 and up never drawn
  int32_t markFlag;      // kFaceMarked when the name holds '*'
  int32_t textureNumber; // page of the last material group, 0 if none
};

struct SceneCamera {
  char name[kSceneNameChars];
  int32_t posKeyCount, posKeyFirst;
  int32_t targetKeyCount, targetKeyFirst;
  int32_t rollKeyCount, rollKeyFirst;
};

// Shared by object positions, camera positions and targets, and camera roll (degrees, 0, 0).
struct PosKey {
  int32_t time;
  Point3 value;
  Point3 tangentIn;
  Point3 tangentOut;
  float tension, continuity, bias;
};

struct Quat {
  float x, y, z, w;  // w is the scalar part
};

struct RotKey {
  int32_t time;
  Quat quat;    // absolute orientation, accumulated over the track by the reader
  Point3 axis;  // as stored: relative to the previous key
  float angle;  // radians, as stored
  Quat ctrlIn;
  Quat ctrlOut;
  float tension, continuity, bias;
};

// Three rows of a 3 x 3 matrix, then the translation (tx, ty, tz): ViewMatrix, ObjectMatrix.
struct Matrix {
  float m[12];
};

// The layouts the byte offsets and the file formats rely on.
static_assert(sizeof(Point3) == 12 && sizeof(Face) == 12 && sizeof(MapCoord) == 12);
static_assert(sizeof(ProjectedVertex) == 12);
static_assert(sizeof(SceneObject) == 32 + 9 * 4 + 9 * 4 + 3 * 4);
static_assert(sizeof(SceneCamera) == 32 + 6 * 4);
static_assert(sizeof(PosKey) == 52 && sizeof(RotKey) == 80);
static_assert(sizeof(Matrix) == 48);

inline constexpr int kReservedRecords = 4;  // records 0-3 of every per-vertex and per-face array
inline constexpr int32_t kRecordBytes = 12;

struct Scene3D {
  int32_t objectCount = 0;
  std::vector<SceneObject> objects;
  // Per vertex, indexed by byte offset / 12; kReservedRecords + vertex count entries.
  std::vector<Point3> vertices;
  std::vector<Point3> viewVertices;
  std::vector<ProjectedVertex> projVertices;
  std::vector<MapCoord> mapCoords;
  // Per face, indexed by byte offset / 12; kReservedRecords + face count entries.
  std::vector<Face> faces;
  std::vector<FaceCode> faceCodes;
  std::vector<SceneCamera> cameras;  // at least one
  std::vector<int32_t> nodeOrder;    // object indices in ascending node id
  std::vector<int32_t> numberedList; // draw numbers 0-49, ascending, ties in object order
  std::vector<int32_t> sortedList;   // draw number -1, in object order
  int32_t numberedCount = 0, sortedCount = 0;
  std::vector<PosKey> posKeys;
  std::vector<RotKey> rotKeys;
  float projScale = 206.0f;
  float yScale = -0.84f;
  double centreXBias = 103079215264.0;  // 1.5 x 2^36 + 160
  double centreYBias = 103079215204.0;  // 1.5 x 2^36 + 100
  float nearZ = 5.0f;
  float nearScale = 206.0f / 5.0f;
  // Depth-sort work arrays, one 32-bit entry per face record.
  std::vector<uint32_t> sortBufA, sortBufB, sortBufC;
};

inline constexpr float kDefaultProjScale = 206.0f;

// The scene the show now works on (evaluation and rasteriser), null before the first
// activation, and the current projection scale: 206.0 at start, 358.0 after the reader meets a
// field-of-view track, the activated scene's projScale after ActivateScene.
extern Scene3D* ActiveScene;
extern float CurrentProjScale;

// Makes `scene` current: its arrays, lists and projection constants are used from now on.
void ActivateScene(Scene3D* scene);

// No scene current and the projection scale back at 206.0 (for the tests). Scenes the show has
// read stay allocated, as they do for the whole run.
void ResetScene3D();
