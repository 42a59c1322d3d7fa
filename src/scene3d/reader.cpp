// The 3DS scene reader. The file image is walked twice by one chunk walker: a counting pass
// that sizes every array, then a filling pass that stores. Both passes move the cursor in the
// same way and make the same checks, so what the filling pass stores always fits what the
// counting pass allocated. The walker keeps no stack for walking (a chunk is entered or
// skipped); it remembers the ends of the chunks it entered only to refuse a chunk that runs
// past its parent.
#include "scene3d/reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "musl/maths.h"

#include "scene3d/float_store.h"
#include "scene3d/tracks.h"

SceneReaderCarry ReaderCarry;

void ResetSceneReader() { ReaderCarry = SceneReaderCarry{}; }

namespace {

constexpr uint16_t kMain = 0x4D4D;
constexpr std::size_t kHeader = 6;
// Above this the byte offsets of the records (number x 12) could pass 2^31.
constexpr std::size_t kLargestImage = std::size_t{1} << 30;
constexpr float kFovProjScale = 358.0f;
constexpr int32_t kTicksPerFrame = 8;
constexpr double kMapScale = 65535.0;

enum class Pass { Count, Fill };

// A complaint, thrown from anywhere in the walk and caught at the core's boundary.
struct ReadFailure {
  std::string message;
};

struct Reader {
  const uint8_t* image;
  std::size_t size;
  const char* source;
  int64_t base;
  Pass pass;
  SceneReaderCarry* carry;
  Scene3D* scene;
  bool wantWarnings;
  std::vector<std::string>* warnings;
  std::map<uint16_t, int>* skipped;  // unknown chunk ids and how often they were met

  std::size_t cursor;
  std::vector<std::size_t> ends;  // ends of the entered chunks, innermost last

  // Counts (both passes) and the running numbers of the current mesh.
  int64_t objects, cameras, vertices, faces, posKeys, rotKeys;
  int64_t runVertex, runFace;        // global numbers of the current mesh's first vertex, face
  int64_t meshVertices, meshFaces;   // the current mesh's point and face counts
  bool meshHasPoints, meshHasFaces;  // whether the current mesh's lists have been read
  int64_t nextPos, nextRot;          // running key indices (filling pass)
};

[[noreturn]] void Damaged(const Reader& r, std::size_t at, const std::string& why) {
  throw ReadFailure{std::string(r.source) + ": damaged scene at offset " +
                    std::to_string(r.base + static_cast<int64_t>(at)) + " (" + why + ")\n"};
}

std::string Hex(uint16_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", id);
  return text;
}

// ---- bytes of the current chunk ----

// The bytes [at, at + n) must lie inside the chunk that ends at `end`.
void Need(const Reader& r, std::size_t at, std::size_t n, std::size_t end, const char* what) {
  if (n > end - at) Damaged(r, at, std::string(what) + " runs past the end of its chunk");
}

uint16_t U16(const Reader& r, std::size_t at) {
  return static_cast<uint16_t>(r.image[at] | r.image[at + 1] << 8);
}

uint32_t U32(const Reader& r, std::size_t at) {
  return static_cast<uint32_t>(U16(r, at)) | static_cast<uint32_t>(U16(r, at + 2)) << 16;
}

float F32(const Reader& r, std::size_t at) {
  uint32_t bits = U32(r, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// A 16-bit count at the cursor followed by count records of `record` bytes, all inside the
// chunk; the cursor is left behind the count.
uint16_t ReadCount(Reader& r, std::size_t end, std::size_t record, const char* what) {
  Need(r, r.cursor, 2, end, what);
  uint16_t n = U16(r, r.cursor);
  r.cursor += 2;
  Need(r, r.cursor, record * n, end, what);
  return n;
}

// A zero-terminated name at the cursor, into the name buffer (cut to 31 characters) when
// `keep`; the cursor is left behind the terminator.
void ReadName(Reader& r, std::size_t end, bool keep) {
  const std::size_t start = r.cursor;
  const auto* stop = static_cast<const uint8_t*>(std::memchr(r.image + start, 0, end - start));
  if (!stop) Damaged(r, start, "a name runs past the end of its chunk");
  const auto length = static_cast<std::size_t>(stop - (r.image + start));
  if (keep) {
    const std::size_t kept = std::min<std::size_t>(length, kSceneNameChars - 1);
    std::memcpy(r.carry->name, r.image + start, kept);
    std::memset(r.carry->name + kept, 0, kSceneNameChars - kept);
  }
  r.cursor = start + length + 1;
}

bool Filling(const Reader& r) { return r.pass == Pass::Fill; }

void Warn(Reader& r, const std::string& text) {
  if (r.wantWarnings && Filling(r)) r.warnings->push_back(text);
}

std::string Quoted(const char* name) { return std::string("\"") + name + "\""; }

// ---- mesh data ----

SceneObject& CurrentObject(Reader& r) { return r.scene->objects[static_cast<std::size_t>(r.objects - 1)]; }

// Mesh data belongs to the most recent mesh object; before the first there is none.
void NeedMesh(const Reader& r, std::size_t at, const char* what) {
  if (r.objects == 0) Damaged(r, at, std::string(what) + " comes before any mesh object");
}

// Draw number from the first two characters: two digits, one digit, or none (-1).
int32_t DrawNumber(const char* name) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!digit(name[0])) return -1;
  if (!digit(name[1])) return name[0] - '0';
  return (name[0] - '0') * 10 + (name[1] - '0');
}

void BeginMesh(Reader& r) {
  ++r.objects;
  // The remembered counts belong to one mesh: a mesh without a point or face list adds nothing.
  r.runVertex += r.meshVertices;
  r.runFace += r.meshFaces;
  r.meshVertices = r.meshFaces = 0;
  r.meshHasPoints = r.meshHasFaces = false;
  if (!Filling(r)) return;
  SceneObject& o = CurrentObject(r);
  std::memcpy(o.name, r.carry->name, kSceneNameChars);
  o.markFlag = std::strchr(o.name, '*') ? kFaceMarked : 0;
  o.drawNumber = DrawNumber(o.name);
  if (o.drawNumber >= 50) Warn(r, "object " + Quoted(o.name) + " is numbered 50 or more and is never drawn");
}

// The count of the current mesh's point or face list. One list of each per mesh: a second one
// would leave faces naming vertices or codes that are no longer the mesh's.
uint16_t ReadMeshList(Reader& r, std::size_t at, std::size_t end, bool& seen, std::size_t record, const char* list) {
  const std::string what = std::string("a ") + list;
  NeedMesh(r, at, what.c_str());
  if (seen) Damaged(r, at, std::string("a second ") + list + " in one mesh");
  seen = true;
  return ReadCount(r, end, record, what.c_str());
}

void ReadPoints(Reader& r, std::size_t at, std::size_t end) {
  const uint16_t n = ReadMeshList(r, at, end, r.meshHasPoints, 12, "point list");
  r.vertices += n;
  r.meshVertices = n;
  if (Filling(r)) {
    SceneObject& o = CurrentObject(r);
    o.vertexCount = n;
    o.vertexOffset = static_cast<int32_t>(r.runVertex * kRecordBytes);
    Point3* v = r.scene->vertices.data() + r.runVertex;
    for (std::size_t i = 0, p = r.cursor; i < n; ++i, p += 12)
      v[i] = {F32(r, p), F32(r, p + 8), F32(r, p + 4)};  // file (x, y, z) held as (x, z, y)
  }
  r.cursor += 12u * n;
}

void ReadFaces(Reader& r, std::size_t at, std::size_t end) {
  const uint16_t n = ReadMeshList(r, at, end, r.meshHasFaces, 8, "face list");
  for (std::size_t i = 0, p = r.cursor; i < n; ++i, p += 8)
    for (std::size_t k = 0; k < 3; ++k)
      if (U16(r, p + 2 * k) >= r.meshVertices)
        Damaged(r, p + 2 * k, "face " + std::to_string(i) + " names vertex " + std::to_string(U16(r, p + 2 * k)) +
                                  " of a mesh of " + std::to_string(r.meshVertices) + " vertices");
  r.faces += n;
  r.meshFaces = n;
  if (Filling(r)) {
    SceneObject& o = CurrentObject(r);
    o.faceCount = n;
    o.faceOffset = static_cast<int32_t>(r.runFace * kRecordBytes);
    Face* f = r.scene->faces.data() + r.runFace;
    auto offset = [&](std::size_t p) { return static_cast<int32_t>((U16(r, p) + r.runVertex) * kRecordBytes); };
    for (std::size_t i = 0, p = r.cursor; i < n; ++i, p += 8) f[i] = {offset(p), offset(p + 2), offset(p + 4)};
  }
  r.cursor += 8u * n;  // the flag words are not kept; the sub-chunks follow
}

// The seventh character of a material name as a texture page; 0 when there is none.
int32_t TextureNumber(const char* material) {
  if (std::strlen(material) < 7 || material[6] < '0' || material[6] > '9') return 0;
  return material[6] - '0';
}

void ReadMaterialGroup(Reader& r, std::size_t at, std::size_t end) {
  NeedMesh(r, at, "a material group");
  ReadName(r, end, Filling(r));
  const uint16_t n = ReadCount(r, end, 2, "a material group");
  for (std::size_t i = 0, p = r.cursor; i < n; ++i, p += 2)
    if (U16(r, p) >= r.meshFaces)
      Damaged(r, p, "material group face " + std::to_string(U16(r, p)) + " is outside the object's " +
                        std::to_string(r.meshFaces) + " faces");
  if (Filling(r)) {
    SceneObject& o = CurrentObject(r);
    const int32_t t = TextureNumber(r.carry->name);
    if (t > 2) Warn(r, "material " + Quoted(r.carry->name) + " names texture page " + std::to_string(t) +
                           "; the show has pages 0 to 2");
    o.textureNumber = t;
    FaceCode* codes = r.scene->faceCodes.data() + r.runFace;
    for (std::size_t i = 0, p = r.cursor; i < n; ++i, p += 2) codes[U16(r, p)] = o.markFlag + t;
  }
  r.cursor += 2u * n;
}

void ReadTexVerts(Reader& r, std::size_t at, std::size_t end) {
  NeedMesh(r, at, "a texture vertex list");
  const uint16_t n = ReadCount(r, end, 8, "a texture vertex list");
  // Mapping coordinates share the mesh's vertex numbers: more of them than points would run
  // into the next mesh or past the array.
  if (n > r.meshVertices)
    Damaged(r, at, std::to_string(n) + " texture vertices for a mesh of " + std::to_string(r.meshVertices) +
                       " points");
  if (Filling(r)) {
    MapCoord* m = r.scene->mapCoords.data() + r.runVertex;
    for (std::size_t i = 0, p = r.cursor; i < n; ++i, p += 8)
      m[i] = {StoreFloat(F32(r, p) * kMapScale), StoreFloat(F32(r, p + 4) * kMapScale), 0.0f};
  }
  r.cursor += 8u * n;
}

void ReadMeshMatrix(Reader& r, std::size_t at, std::size_t end) {
  NeedMesh(r, at, "a mesh matrix");
  Need(r, r.cursor, 48, end, "a mesh matrix");
  if (Filling(r)) {
    SceneObject& o = CurrentObject(r);
    for (std::size_t row = 0; row < 3; ++row)
      for (std::size_t col = 0; col < 3; ++col) o.meshAxes[row][col] = F32(r, r.cursor + 12 * row + 4 * col);
  }
  r.cursor += 48;  // the fourth row, the origin, is not kept
}

void ReadCamera(Reader& r, std::size_t end) {
  ++r.cameras;
  if (Filling(r)) {
    SceneCamera& c = r.scene->cameras[static_cast<std::size_t>(r.cameras - 1)];
    std::memcpy(c.name, r.carry->name, kSceneNameChars);
    if (r.cameras > 1)
      Warn(r, "camera " + Quoted(c.name) + " is not used: the show looks through the first camera " +
                  Quoted(r.scene->cameras[0].name));
  }
  r.cursor = end;  // its own position, target, roll and lens are not read
}

// ---- keyframer ----

// Every object whose name is the name buffer's.
template <typename Fn>
int ForObjectsNamed(Reader& r, Fn fn) {
  int matched = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(r.objects); ++i)
    if (std::strcmp(r.scene->objects[i].name, r.carry->name) == 0) fn(r.scene->objects[i]), ++matched;
  return matched;
}

template <typename Fn>
int ForCamerasNamed(Reader& r, Fn fn) {
  int matched = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(r.cameras); ++i)
    if (std::strcmp(r.scene->cameras[i].name, r.carry->name) == 0) fn(r.scene->cameras[i]), ++matched;
  return matched;
}

void ReadNodeHeader(Reader& r, std::size_t end) {
  ReadName(r, end, true);
  Need(r, r.cursor, 6, end, "a node header");
  r.cursor += 6;  // two flag words and the parent number
  if (Filling(r)) {
    const int32_t id = r.carry->nodeId;
    ForObjectsNamed(r, [id](SceneObject& o) { o.nodeId = id; });
  }
}

void ReadNodeId(Reader& r, std::size_t end) {
  Need(r, r.cursor, 2, end, "a node id");
  if (Filling(r)) r.carry->nodeId = static_cast<int16_t>(U16(r, r.cursor));
  r.cursor = end;
}

struct TrackKind {
  std::size_t valueBytes;  // 12 position, 4 roll, 16 rotation
  const char* what;
};

// One key's frame, flags and spline parameters at the cursor; the cursor is left on its value.
struct KeyHead {
  int32_t time;
  float tension, continuity, bias;
};

KeyHead ReadKeyHead(Reader& r, std::size_t end, const TrackKind& kind) {
  Need(r, r.cursor, 6, end, kind.what);
  KeyHead k{static_cast<int32_t>(U32(r, r.cursor) & 0xFFFFu) * kTicksPerFrame, 0, 0, 0};
  const uint16_t flags = U16(r, r.cursor + 4);
  r.cursor += 6;
  float* stored[3] = {&k.tension, &k.continuity, &k.bias};
  // Bits 0-2: tension, continuity, bias; 3-4: ease to and from, read past; 5-15: four bytes each.
  for (unsigned bit = 0; bit < 16; ++bit) {
    if ((flags & (1u << bit)) == 0) continue;
    Need(r, r.cursor, 4, end, kind.what);
    if (bit < 3) *stored[bit] = F32(r, r.cursor);
    r.cursor += 4;
  }
  Need(r, r.cursor, kind.valueBytes, end, kind.what);
  return k;
}

// The track header at the cursor: its key count (low 16 bits).
int32_t ReadTrackHeader(Reader& r, std::size_t end, const TrackKind& kind) {
  Need(r, r.cursor, 14, end, kind.what);
  const auto n = static_cast<int32_t>(U32(r, r.cursor + 10) & 0xFFFFu);
  r.cursor += 14;
  return n;
}

// Walks the keys of a track without storing them (a light's position track).
void PassKeys(Reader& r, std::size_t end, const TrackKind& kind, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    ReadKeyHead(r, end, kind);
    r.cursor += kind.valueBytes;
  }
}

template <typename Key>
void TakeHead(Key& k, const KeyHead& h) {
  k.time = h.time;
  k.tension = h.tension;
  k.continuity = h.continuity;
  k.bias = h.bias;
}

constexpr TrackKind kPosition{12, "a position key"};
constexpr TrackKind kRoll{4, "a roll key"};
constexpr TrackKind kRotation{16, "a rotation key"};

// Position-type keys into posKeys from the running index; `roll` keys hold (angle, 0, 0).
void StorePosKeys(Reader& r, std::size_t end, const TrackKind& kind, int32_t n, bool roll) {
  PosKey* keys = r.scene->posKeys.data() + r.nextPos;  // null + 0 for a scene without keys
  for (int32_t i = 0; i < n; ++i) {
    PosKey& k = keys[i];
    TakeHead(k, ReadKeyHead(r, end, kind));
    const std::size_t p = r.cursor;
    k.value = roll ? Point3{F32(r, p), 0, 0} : Point3{F32(r, p), F32(r, p + 8), F32(r, p + 4)};
    r.cursor += kind.valueBytes;
  }
}

void AttachPosTrack(Reader& r, int32_t n, int32_t first) {
  int matched = 0;
  switch (r.carry->nodeKind) {
    case SceneNodeKind::Object:
      matched = ForObjectsNamed(r, [=](SceneObject& o) { o.posKeyCount = n, o.posKeyFirst = first; });
      break;
    case SceneNodeKind::Camera:
      matched = ForCamerasNamed(r, [=](SceneCamera& c) { c.posKeyCount = n, c.posKeyFirst = first; });
      break;
    case SceneNodeKind::Target:
      matched = ForCamerasNamed(r, [=](SceneCamera& c) { c.targetKeyCount = n, c.targetKeyFirst = first; });
      break;
    case SceneNodeKind::Light: break;
  }
  if (matched == 0) Warn(r, "the position track of node " + Quoted(r.carry->name) + " matches no object or camera");
}

void ReadPosTrack(Reader& r, std::size_t end, bool roll) {
  const TrackKind& kind = roll ? kRoll : kPosition;
  const int32_t n = ReadTrackHeader(r, end, kind);
  r.posKeys += n;
  if (!roll && r.carry->nodeKind == SceneNodeKind::Light) {
    // Skipped whole: counted, but neither stored nor moving the running index.
    PassKeys(r, end, kind, n);
    Warn(r, "the position track of light " + Quoted(r.carry->name) + " is not used");
    r.cursor = end;
    return;
  }
  if (!Filling(r)) return PassKeys(r, end, kind, n);
  const auto first = static_cast<int32_t>(r.nextPos);
  StorePosKeys(r, end, kind, n, roll);
  if (roll) {
    r.scene->cameras[0].rollKeyCount = n;
    r.scene->cameras[0].rollKeyFirst = first;
  } else {
    AttachPosTrack(r, n, first);
  }
  PreparePosTrack(r.scene->posKeys.data(), {n, first});
  r.nextPos += n;
}

// Rotation keys: angle and axis as stored, and the orientation accumulated over the track.
void StoreRotKeys(Reader& r, std::size_t end, int32_t n) {
  RotKey* keys = r.scene->rotKeys.data() + r.nextRot;
  Quat q{0, 0, 0, 1};
  for (int32_t i = 0; i < n; ++i) {
    RotKey& k = keys[i];
    TakeHead(k, ReadKeyHead(r, end, kRotation));
    const std::size_t p = r.cursor;
    k.angle = F32(r, p);
    k.axis = {F32(r, p + 4), F32(r, p + 8), F32(r, p + 12)};
    const double half = static_cast<double>(k.angle) / 2.0;
    const double s = musl::sin(half), c = musl::cos(half);
    // The step stays in double; the product is rounded once, into the key.
    const QuatD step{k.axis.x * s, k.axis.y * s, k.axis.z * s, c};
    q = StoreQuat(QuatMul(WidenQuat(q), step));
    k.quat = q;
    r.cursor += kRotation.valueBytes;
  }
}

void ReadRotTrack(Reader& r, std::size_t end) {
  const int32_t n = ReadTrackHeader(r, end, kRotation);
  r.rotKeys += n;
  if (!Filling(r)) return PassKeys(r, end, kRotation, n);
  const auto first = static_cast<int32_t>(r.nextRot);
  StoreRotKeys(r, end, n);
  const int matched = ForObjectsNamed(r, [=](SceneObject& o) { o.rotKeyCount = n, o.rotKeyFirst = first; });
  if (matched == 0) Warn(r, "the rotation track of node " + Quoted(r.carry->name) + " matches no object");
  PrepareRotTrack(r.scene->rotKeys.data(), {n, first});
  r.nextRot += n;
}

// ---- the walker ----

void SetNodeKind(Reader& r, SceneNodeKind kind) { r.carry->nodeKind = kind; }

void Skipped(Reader& r, uint16_t id, std::size_t end) {
  if (r.wantWarnings && Filling(r)) ++(*r.skipped)[id];
  r.cursor = end;
}

// The action of one chunk; the cursor is behind its header and `end` is the chunk's end.
void Act(Reader& r, uint16_t id, std::size_t at, std::size_t end) {
  switch (id) {
    case 0x3D3D: break;  // MDATA
    case 0x4000: ReadName(r, end, true); break;  // NAMED_OBJECT
    case 0x4100: BeginMesh(r); break;            // N_TRI_OBJECT
    case 0x4110: ReadPoints(r, at, end); break;
    case 0x4120: ReadFaces(r, at, end); break;
    case 0x4130: ReadMaterialGroup(r, at, end); break;
    case 0x4140: ReadTexVerts(r, at, end); break;
    case 0x4160: ReadMeshMatrix(r, at, end); break;
    case 0x4600:  // N_DIRECT_LIGHT
      Warn(r, "light " + Quoted(r.carry->name) + " is not used");
      r.cursor = end;
      break;
    case 0x4700: ReadCamera(r, end); break;
    case 0xB000: break;  // KFDATA
    case 0xB002: SetNodeKind(r, SceneNodeKind::Object); break;
    case 0xB003: SetNodeKind(r, SceneNodeKind::Camera); break;
    case 0xB004: SetNodeKind(r, SceneNodeKind::Target); break;
    case 0xB005: SetNodeKind(r, SceneNodeKind::Light); break;
    case 0xB008: r.cursor = end; break;  // KFSEG
    case 0xB010: ReadNodeHeader(r, end); break;
    case 0xB013: r.cursor = end; break;  // PIVOT
    case 0xB020: ReadPosTrack(r, end, false); break;
    case 0xB021: ReadRotTrack(r, end); break;
    case 0xB023:  // FOV_TRACK_TAG: its keys are not read
      r.carry->projScale = kFovProjScale;
      Warn(r, "the field-of-view keys of node " + Quoted(r.carry->name) +
                  " are not read: the projection scale becomes 358");
      r.cursor = end;
      break;
    case 0xB024: ReadPosTrack(r, end, true); break;
    case 0xB030: ReadNodeId(r, end); break;
    default: Skipped(r, id, end); break;
  }
}

void Step(Reader& r) {
  const std::size_t at = r.cursor;
  while (!r.ends.empty() && r.ends.back() <= at) r.ends.pop_back();
  const std::size_t parentEnd = r.ends.empty() ? r.size : r.ends.back();
  const char* parent = r.ends.empty() ? "the scene" : "its parent chunk";
  if (parentEnd - at < kHeader) Damaged(r, at, std::string("a chunk header runs past the end of ") + parent);
  const uint16_t id = U16(r, at);
  const uint32_t length = U32(r, at + 2);
  if (length < kHeader)
    Damaged(r, at, "chunk " + Hex(id) + " has length " + std::to_string(length) + ", less than its 6-byte header");
  if (length > parentEnd - at)
    Damaged(r, at, "chunk " + Hex(id) + " of " + std::to_string(length) + " bytes runs past the end of " + parent +
                       " (" + std::to_string(parentEnd - at) + " bytes left)");
  const std::size_t end = at + length;
  r.cursor = at + kHeader;
  Act(r, id, at, end);
  if (r.cursor < end) r.ends.push_back(end);  // entered: its sub-chunks are walked next
}

void Walk(Reader& r, Pass pass) {
  r.pass = pass;
  r.cursor = kHeader;
  r.ends.clear();
  r.objects = r.cameras = r.vertices = r.faces = r.posKeys = r.rotKeys = 0;
  r.runVertex = r.runFace = kReservedRecords;
  r.meshVertices = r.meshFaces = 0;
  r.meshHasPoints = r.meshHasFaces = false;
  r.nextPos = r.nextRot = 0;
  while (r.cursor + kHeader < r.size) Step(r);
}

// ---- after the passes ----

[[noreturn]] void NoMemory(std::size_t bytes) {
  throw ReadFailure{"couldn't malloc " + std::to_string(bytes) + " bytes"};
}

template <typename T>
void Allocate(std::vector<T>& v, int64_t count) {
  const auto n = static_cast<std::size_t>(count);
  try {
    v.assign(n, T{});
  } catch (const std::bad_alloc&) {
    NoMemory(n * sizeof(T));
  }
}

// The arrays after the counting pass, zero-filled.
void AllocateScene(const Reader& r, Scene3D& s) {
  const int64_t vertexRecords = kReservedRecords + r.vertices, faceRecords = kReservedRecords + r.faces;
  Allocate(s.objects, r.objects);
  Allocate(s.vertices, vertexRecords);
  Allocate(s.viewVertices, vertexRecords);
  Allocate(s.projVertices, vertexRecords);
  Allocate(s.mapCoords, vertexRecords);
  Allocate(s.faces, faceRecords);
  Allocate(s.faceCodes, faceRecords);
  Allocate(s.cameras, r.cameras);
  Allocate(s.posKeys, r.posKeys);
  Allocate(s.rotKeys, r.rotKeys);
  Allocate(s.sortBufA, faceRecords);
  Allocate(s.sortBufB, faceRecords);
  Allocate(s.sortBufC, faceRecords);
  Allocate(s.nodeOrder, r.objects);
  Allocate(s.numberedList, r.objects);
  Allocate(s.sortedList, r.objects);
}

// A track without keys (none in the file, or none attached) is evaluated as one key at the
// origin with no rotation, and a mesh without a matrix has zero axes; the author hears of both.
void NoteMissingTracks(Reader& r, const Scene3D& s) {
  if (!r.wantWarnings) return;
  for (const SceneObject& o : s.objects) {
    bool axes = false;
    for (const auto& row : o.meshAxes) axes |= row[0] != 0 || row[1] != 0 || row[2] != 0;
    if (!axes && o.vertexCount > 0)
      Warn(r, "object " + Quoted(o.name) + " has no mesh matrix: all its vertices fall on one point");
    if (o.posKeyCount == 0) Warn(r, "object " + Quoted(o.name) + " has no position keys: it stays at the origin");
    if (o.rotKeyCount == 0) Warn(r, "object " + Quoted(o.name) + " has no rotation keys: it is not turned");
  }
  const SceneCamera& c = s.cameras[0];
  if (c.posKeyCount == 0 || c.targetKeyCount == 0)
    Warn(r, "camera " + Quoted(c.name) + " lacks position or target keys: the origin stands in");
}

// Each vertex relative to the first position key (the origin without one), projected onto the
// object's axes taken in the held (swapped) order, so that the keyframe position and rotation
// carry it back.
void ToObjectSpace(Scene3D& s) {
  for (const SceneObject& o : s.objects) {
    const Point3 p = o.posKeyCount > 0 ? s.posKeys[static_cast<std::size_t>(o.posKeyFirst)].value : Point3{0, 0, 0};
    const float (&m)[3][3] = o.meshAxes;
    Point3* v = s.vertices.data() + o.vertexOffset / kRecordBytes;
    for (int32_t i = 0; i < o.vertexCount; ++i) {
      const double dx = static_cast<double>(v[i].x) - p.x, dy = static_cast<double>(v[i].y) - p.y,
                   dz = static_cast<double>(v[i].z) - p.z;
      v[i] = {StoreFloat(dx * m[0][0] + dy * m[0][2] + dz * m[0][1]),
              StoreFloat(dx * m[2][0] + dy * m[2][2] + dz * m[2][1]),
              StoreFloat(dx * m[1][0] + dy * m[1][2] + dz * m[1][1])};
    }
  }
}

// Object indices in ascending node id, each id standing for the lowest index that has it.
// A stable sort gives what exchanging neighbours gives, in n log n.
void BuildNodeOrder(Scene3D& s) {
  std::vector<std::pair<int32_t, int32_t>> byId(s.objects.size());
  for (std::size_t i = 0; i < s.objects.size(); ++i) byId[i] = {s.objects[i].nodeId, static_cast<int32_t>(i)};
  std::stable_sort(byId.begin(), byId.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < byId.size(); ++i)
    s.nodeOrder[i] = (i > 0 && byId[i].first == byId[i - 1].first) ? s.nodeOrder[i - 1] : byId[i].second;
}

void BuildLists(Scene3D& s) {
  s.numberedCount = s.sortedCount = 0;
  for (std::size_t i = 0; i < s.objects.size(); ++i) {
    const int32_t d = s.objects[i].drawNumber;
    if (d >= 0 && d <= 49) s.numberedList[static_cast<std::size_t>(s.numberedCount++)] = static_cast<int32_t>(i);
    if (d == -1) s.sortedList[static_cast<std::size_t>(s.sortedCount++)] = static_cast<int32_t>(i);
  }
  std::stable_sort(s.numberedList.begin(), s.numberedList.begin() + s.numberedCount,
                   [&s](int32_t a, int32_t b) {
                     return s.objects[static_cast<std::size_t>(a)].drawNumber <
                            s.objects[static_cast<std::size_t>(b)].drawNumber;
                   });
}

void FinishScene(Reader& r, Scene3D& s) {
  s.objectCount = static_cast<int32_t>(r.objects);
  NoteMissingTracks(r, s);
  ToObjectSpace(s);
  BuildNodeOrder(s);
  BuildLists(s);
  s.projScale = r.carry->projScale;
  s.yScale = -0.84f;
  s.centreXBias = 103079215264.0;
  s.centreYBias = 103079215204.0;
  s.nearZ = 5.0f;
  s.nearScale = s.projScale / s.nearZ;
}

// What the chunks other tools write most often hold, for the author's warnings.
const char* ChunkName(uint16_t id) {
  switch (id) {
    case 0x0002: return " (version)";
    case 0x0100: return " (master scale)";
    case 0x1200: return " (background colour)";
    case 0x2100: return " (ambient light)";
    case 0x3D3E: return " (mesh version)";
    case 0x4010: return " (hidden object)";
    case 0x4111: return " (point flags)";
    case 0x4150: return " (smoothing groups)";
    case 0x4165: return " (mesh colour)";
    case 0x4170: return " (texture placement)";
    case 0xAFFF: return " (material)";
    case 0xB001: return " (ambient node)";
    case 0xB006: return " (light target node)";
    case 0xB007: return " (spotlight node)";
    case 0xB009: return " (current frame)";
    case 0xB00A: return " (keyframer header)";
    case 0xB011: return " (instance name)";
    case 0xB014: return " (bounding box)";
    case 0xB022: return " (scale track)";
    case 0xB029: return " (hide track)";
    case 0xFFFF: return " (padding)";
    default: return "";
  }
}

void AddSkippedWarnings(const std::map<uint16_t, int>& skipped, std::vector<std::string>& warnings) {
  for (const auto& [id, times] : skipped)
    warnings.push_back("chunk " + Hex(id) + ChunkName(id) + " is not read (" + std::to_string(times) +
                       (times == 1 ? " time)" : " times)"));
}

void ReadImage(Reader& r, Scene3D& scene) {
  if (r.size < 2 || U16(r, 0) != kMain) throw ReadFailure{std::string(r.source) + " has wrong header"};
  if (r.size > kLargestImage) Damaged(r, 0, "a scene of " + std::to_string(r.size) + " bytes is too large");
  Walk(r, Pass::Count);
  if (r.cameras == 0) throw ReadFailure{std::string("no camera in ") + r.source + " ??"};
  AllocateScene(r, scene);
  Walk(r, Pass::Fill);
  FinishScene(r, scene);
}

}  // namespace

SceneReadReport ReadSceneImage(const uint8_t* image, std::size_t size, const char* source, int64_t base,
                               SceneReaderCarry& carry, Scene3D& scene, bool wantWarnings) {
  SceneReadReport report;
  std::map<uint16_t, int> skipped;
  Reader r{};
  r.image = image;
  r.size = image ? size : 0;
  r.source = source;
  r.base = base;
  r.carry = &carry;
  r.scene = &scene;
  r.wantWarnings = wantWarnings;
  r.warnings = &report.warnings;
  r.skipped = &skipped;
  try {
    ReadImage(r, scene);
  } catch (const ReadFailure& failure) {
    report.error = failure.message;
    return report;
  }
  AddSkippedWarnings(skipped, report.warnings);
  report.posKeysUsed = static_cast<int32_t>(r.nextPos);
  report.rotKeysUsed = static_cast<int32_t>(r.nextRot);
  return report;
}

namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

std::string Truncated(const char* path, int64_t offset, std::size_t got, int64_t wanted) {
  return std::string(path) + ": damaged scene at offset " + std::to_string(offset) + " (only " +
         std::to_string(got) + " of " + std::to_string(wanted) + " bytes could be read)\n";
}

}  // namespace

SceneReadReport ReadSceneFile(const char* path, int64_t offset, int64_t byteCount, SceneReaderCarry& carry,
                              Scene3D& scene, bool wantWarnings) {
  SceneReadReport report;
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) {
    report.error = std::string("couldn't open ") + path;
    return report;
  }
  if (offset < 0 || byteCount < 0 || static_cast<uint64_t>(byteCount) > kLargestImage) {
    report.error = std::string(path) + ": damaged scene at offset " + std::to_string(offset) + " (an item of " +
                   std::to_string(byteCount) + " bytes cannot be read there)\n";
    return report;
  }
  std::vector<uint8_t> image;
  try {
    image.resize(static_cast<std::size_t>(byteCount));
  } catch (const std::bad_alloc&) {
    report.error = "couldn't malloc " + std::to_string(byteCount) + " bytes";
    return report;
  }
  std::size_t got = 0;
  if (std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) == 0)
    got = std::fread(image.data(), 1, image.size(), file.get());
  if (got != image.size()) {
    report.error = Truncated(path, offset, got, byteCount);
    return report;
  }
  file.reset();
  return ReadSceneImage(image.data(), image.size(), path, offset, carry, scene, wantWarnings);
}
