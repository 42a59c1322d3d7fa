#pragma once
// A 3DS file writer for the content tools and the tests: plain records of meshes, cameras,
// lights, materials and keyframer nodes in, the bytes of a .3ds file out. Coordinates are the
// file's own (z up); nothing is swapped or converted here.
//
// Besides the usual layout it can write what other tools' files hold (unknown chunks at every
// level, materials, lights, several cameras, the keyframer before the mesh data, bytes behind
// the main chunk), so the reader can be tried on them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Chunk ids.
namespace tds {
inline constexpr uint16_t kMain = 0x4D4D;
inline constexpr uint16_t kVersion = 0x0002;
inline constexpr uint16_t kMeshData = 0x3D3D;
inline constexpr uint16_t kMeshVersion = 0x3D3E;
inline constexpr uint16_t kMaterial = 0xAFFF;
inline constexpr uint16_t kMaterialName = 0xA000;
inline constexpr uint16_t kTextureMap = 0xA200;
inline constexpr uint16_t kMapFile = 0xA300;
inline constexpr uint16_t kNamedObject = 0x4000;
inline constexpr uint16_t kTriObject = 0x4100;
inline constexpr uint16_t kPointArray = 0x4110;
inline constexpr uint16_t kFaceArray = 0x4120;
inline constexpr uint16_t kMaterialGroup = 0x4130;
inline constexpr uint16_t kTexVerts = 0x4140;
inline constexpr uint16_t kSmoothGroup = 0x4150;
inline constexpr uint16_t kMeshMatrix = 0x4160;
inline constexpr uint16_t kLight = 0x4600;
inline constexpr uint16_t kCamera = 0x4700;
inline constexpr uint16_t kKeyframer = 0xB000;
inline constexpr uint16_t kAmbientNode = 0xB001;
inline constexpr uint16_t kObjectNode = 0xB002;
inline constexpr uint16_t kCameraNode = 0xB003;
inline constexpr uint16_t kTargetNode = 0xB004;
inline constexpr uint16_t kLightNode = 0xB005;
inline constexpr uint16_t kKfHeader = 0xB00A;
inline constexpr uint16_t kKfSegment = 0xB008;
inline constexpr uint16_t kKfCurrentTime = 0xB009;
inline constexpr uint16_t kNodeHeader = 0xB010;
inline constexpr uint16_t kPivot = 0xB013;
inline constexpr uint16_t kPosTrack = 0xB020;
inline constexpr uint16_t kRotTrack = 0xB021;
inline constexpr uint16_t kScaleTrack = 0xB022;
inline constexpr uint16_t kFovTrack = 0xB023;
inline constexpr uint16_t kRollTrack = 0xB024;
inline constexpr uint16_t kNodeId = 0xB030;
}  // namespace tds

struct TdsVec3 {
  float x, y, z;
};

// A key's spline parameters. Bits 0-4 of `flags` say which of tension, continuity, bias, ease
// to and ease from are written, in that order; each set bit 5-15 writes four zero bytes more.
struct TdsSpline {
  uint16_t flags = 0;
  float tension = 0, continuity = 0, bias = 0, easeTo = 0, easeFrom = 0;
};
// Tension, continuity and bias, each written only when it is not zero.
TdsSpline TdsTcb(float tension, float continuity, float bias);

struct TdsPosKey {  // positions, targets, scales
  uint32_t frame;
  TdsVec3 value;
  TdsSpline spline;
};
struct TdsRotKey {  // angle in radians about axis, relative to the previous key
  uint32_t frame;
  float angle;
  TdsVec3 axis;
  TdsSpline spline;
};
struct TdsScalarKey {  // roll and field of view, degrees
  uint32_t frame;
  float value;
  TdsSpline spline;
};

// A chunk written as it stands: id, then `data`, the length counting the header.
struct TdsChunk {
  uint16_t id;
  std::vector<uint8_t> data;
};

struct TdsFace {
  uint16_t a, b, c;
  uint16_t flags = 7;  // edge visibility
};
struct TdsMaterialGroup {
  std::string material;
  std::vector<uint16_t> faces;
};
struct TdsUv {
  float u, v;
};
struct TdsMesh {
  std::vector<TdsVec3> points;
  std::vector<TdsFace> faces;
  std::vector<TdsMaterialGroup> groups;  // inside the face list
  std::vector<TdsUv> uv;                 // none: no TEX_VERTS chunk
  bool hasMatrix = true;
  float matrix[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};  // axes, then origin
  bool smoothing = false;        // a smoothing-group chunk inside the face list, before the groups
  bool matrixBeforePoints = false;  // some converters write the matrix first
  bool uvAfterFaces = false;        // and some the mapping behind the face list
  std::vector<TdsChunk> extra;   // inside N_TRI_OBJECT, behind everything else
};
struct TdsCamera {
  TdsVec3 position{0, 0, 0}, target{0, 1, 0};
  float roll = 0, lens = 35;
};
struct TdsLight {
  TdsVec3 position{0, 0, 0};
  float colour[3] = {1, 1, 1};
};

enum class TdsObjectKind { Mesh, Camera, Light };
// One named object of the mesh data, in file order.
struct TdsObject {
  TdsObjectKind kind = TdsObjectKind::Mesh;
  std::string name;
  TdsMesh mesh;
  TdsCamera camera;
  TdsLight light;
};

struct TdsMaterialEntry {
  std::string name;
  std::string textureFile;  // empty: no texture map
};

enum class TdsNodeKind { Object, Camera, Target, Light, Ambient };
// A keyframer node. A track that is not set is not written; a set track may have no keys.
struct TdsNode {
  TdsNodeKind kind = TdsNodeKind::Object;
  std::string name;
  std::optional<int16_t> id;  // NODE_ID, written before the header
  uint16_t parent = 0xFFFF;
  std::optional<TdsVec3> pivot;
  std::optional<std::vector<TdsPosKey>> position;
  std::optional<std::vector<TdsRotKey>> rotation;
  std::optional<std::vector<TdsPosKey>> scale;
  std::optional<std::vector<TdsScalarKey>> fov;
  std::optional<std::vector<TdsScalarKey>> roll;
  std::vector<TdsChunk> extra;  // behind the tracks
};

struct TdsScene {
  std::vector<TdsMaterialEntry> materials;
  std::vector<TdsObject> objects;
  std::vector<TdsNode> nodes;
  bool keyframer = true;         // write KFDATA (with its header and segment)
  bool keyframerFirst = false;   // KFDATA before MDATA
  uint16_t segmentStart = 0, segmentEnd = 100;
  std::vector<TdsChunk> extraTop;   // in the main chunk, behind the version
  std::vector<TdsChunk> extraMesh;  // in MDATA, before the materials
  std::size_t trailingBytes = 0;    // zero bytes behind the main chunk
};

// Where each chunk went: its id and the offset of its header, in writing order.
struct TdsChunkAt {
  uint16_t id;
  std::size_t offset;
};

std::vector<uint8_t> TdsWriteScene(const TdsScene& scene, std::vector<TdsChunkAt>* where = nullptr);

// The offset of the n-th (from 0) chunk with `id` in `where`, or SIZE_MAX.
std::size_t TdsFindChunk(const std::vector<TdsChunkAt>& where, uint16_t id, int n = 0);

// The low-level pieces, for fixtures that no scene record describes.
struct TdsWriter {
  std::vector<uint8_t> bytes;
  std::vector<TdsChunkAt>* where = nullptr;
};
void TdsPutU16(TdsWriter& w, uint32_t v);
void TdsPutU32(TdsWriter& w, uint32_t v);
void TdsPutF32(TdsWriter& w, float f);
void TdsPutName(TdsWriter& w, const std::string& s);  // with its terminating zero
// Opens a chunk (id, length to be patched) and returns where it starts; TdsClose patches the
// length to cover everything written since.
std::size_t TdsOpen(TdsWriter& w, uint16_t id);
void TdsClose(TdsWriter& w, std::size_t at);
void TdsPutChunk(TdsWriter& w, const TdsChunk& chunk);
