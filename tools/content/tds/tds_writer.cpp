// The 3DS writer: every chunk is opened with a length placeholder and closed by patching it, so
// nesting follows the order of the calls.
#include "tds/tds_writer.h"

#include <cstring>

// Low byte first, as the format wants: 0x3D3E is written 3E 3D. Bits above the low 16 are dropped,
// so a count of 65536 would be written as 0.
void TdsPutU16(TdsWriter& w, uint32_t v) {
  w.bytes.push_back(static_cast<uint8_t>(v & 255u));
  w.bytes.push_back(static_cast<uint8_t>((v >> 8) & 255u));
}

void TdsPutU32(TdsWriter& w, uint32_t v) {
  TdsPutU16(w, v & 0xFFFFu);
  TdsPutU16(w, v >> 16);
}

void TdsPutF32(TdsWriter& w, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  TdsPutU32(w, u);
}

void TdsPutName(TdsWriter& w, const std::string& s) {
  for (char c : s) w.bytes.push_back(static_cast<uint8_t>(c));
  w.bytes.push_back(0);
}

// Returns an index rather than a pointer, because later writes may move the buffer. The position
// is recorded in `where` on opening, so an outer chunk is listed before the ones inside it.
std::size_t TdsOpen(TdsWriter& w, uint16_t id) {
  const std::size_t at = w.bytes.size();
  if (w.where) w.where->push_back({id, at});
  TdsPutU16(w, id);
  TdsPutU32(w, 0);
  return at;
}

// The length field lies two bytes behind the start, after the id, and counts the six header bytes
// too: an empty chunk gets 6, a version chunk with its four-byte value 10. Close inner chunks
// before outer ones, or the outer length will miss bytes written later.
void TdsClose(TdsWriter& w, std::size_t at) {
  const auto len = static_cast<uint32_t>(w.bytes.size() - at);
  for (std::size_t i = 0; i < 4; ++i) w.bytes[at + 2 + i] = static_cast<uint8_t>((len >> (8 * i)) & 255u);
}

void TdsPutChunk(TdsWriter& w, const TdsChunk& chunk) {
  const std::size_t at = TdsOpen(w, chunk.id);
  w.bytes.insert(w.bytes.end(), chunk.data.begin(), chunk.data.end());
  TdsClose(w, at);
}

TdsSpline TdsTcb(float tension, float continuity, float bias) {
  TdsSpline s;
  s.tension = tension;
  s.continuity = continuity;
  s.bias = bias;
  // TdsTcb(0.5, 0, -1) gives flags 1 | 4 = 5, and PutSpline then writes just tension and bias.
  s.flags = static_cast<uint16_t>((tension != 0 ? 1 : 0) | (continuity != 0 ? 2 : 0) | (bias != 0 ? 4 : 0));
  return s;
}

std::size_t TdsFindChunk(const std::vector<TdsChunkAt>& where, uint16_t id, int n) {
  // n drops only on a matching id, because && skips the second test otherwise: with n = 1 the
  // first match makes it 0 and the second match is returned.
  for (const TdsChunkAt& c : where)
    if (c.id == id && n-- == 0) return c.offset;
  return SIZE_MAX;
}

namespace {

void PutVec(TdsWriter& w, const TdsVec3& v) {
  TdsPutF32(w, v.x);
  TdsPutF32(w, v.y);
  TdsPutF32(w, v.z);
}

void PutExtra(TdsWriter& w, const std::vector<TdsChunk>& extra) {
  for (const TdsChunk& c : extra) TdsPutChunk(w, c);
}

// ---- mesh data ----

void PutPoints(TdsWriter& w, const TdsMesh& mesh) {
  const std::size_t at = TdsOpen(w, tds::kPointArray);
  TdsPutU16(w, static_cast<uint32_t>(mesh.points.size()));
  for (const TdsVec3& p : mesh.points) PutVec(w, p);
  TdsClose(w, at);
}

void PutMatrix(TdsWriter& w, const TdsMesh& mesh) {
  const std::size_t at = TdsOpen(w, tds::kMeshMatrix);
  for (const auto& row : mesh.matrix)
    for (float f : row) TdsPutF32(w, f);
  TdsClose(w, at);
}

void PutFaces(TdsWriter& w, const TdsMesh& mesh) {
  const std::size_t at = TdsOpen(w, tds::kFaceArray);
  TdsPutU16(w, static_cast<uint32_t>(mesh.faces.size()));
  for (const TdsFace& f : mesh.faces) {
    TdsPutU16(w, f.a);
    TdsPutU16(w, f.b);
    TdsPutU16(w, f.c);
    TdsPutU16(w, f.flags);
  }
  if (mesh.smoothing) {
    const std::size_t smooth = TdsOpen(w, tds::kSmoothGroup);
    // One mask per face with no count in front, so a reader needs the face count written above.
    // The value 1 puts every face in the same group.
    for (std::size_t i = 0; i < mesh.faces.size(); ++i) TdsPutU32(w, 1);
    TdsClose(w, smooth);
  }
  // Group faces are indices into the face list, and the material is tied to its entry by name
  // alone; neither is checked here.
  for (const TdsMaterialGroup& g : mesh.groups) {
    const std::size_t group = TdsOpen(w, tds::kMaterialGroup);
    TdsPutName(w, g.material);
    TdsPutU16(w, static_cast<uint32_t>(g.faces.size()));
    for (uint16_t f : g.faces) TdsPutU16(w, f);
    TdsClose(w, group);
  }
  TdsClose(w, at);
}

void PutTexVerts(TdsWriter& w, const TdsMesh& mesh) {
  const std::size_t at = TdsOpen(w, tds::kTexVerts);
  TdsPutU16(w, static_cast<uint32_t>(mesh.uv.size()));
  for (const TdsUv& t : mesh.uv) {
    TdsPutF32(w, t.u);
    TdsPutF32(w, t.v);
  }
  TdsClose(w, at);
}

// Each order flag picks one of two places for its chunk, so matrix and mapping are written at most
// once. With the default flags the order is points, mapping, matrix, faces, extra chunks.
void PutMesh(TdsWriter& w, const TdsMesh& mesh) {
  const std::size_t at = TdsOpen(w, tds::kTriObject);
  if (mesh.hasMatrix && mesh.matrixBeforePoints) PutMatrix(w, mesh);
  PutPoints(w, mesh);
  if (!mesh.uv.empty() && !mesh.uvAfterFaces) PutTexVerts(w, mesh);
  if (mesh.hasMatrix && !mesh.matrixBeforePoints) PutMatrix(w, mesh);
  PutFaces(w, mesh);
  if (!mesh.uv.empty() && mesh.uvAfterFaces) PutTexVerts(w, mesh);
  PutExtra(w, mesh.extra);
  TdsClose(w, at);
}

void PutCamera(TdsWriter& w, const TdsCamera& camera) {
  const std::size_t at = TdsOpen(w, tds::kCamera);
  PutVec(w, camera.position);
  PutVec(w, camera.target);
  TdsPutF32(w, camera.roll);
  TdsPutF32(w, camera.lens);
  TdsClose(w, at);
}

void PutLight(TdsWriter& w, const TdsLight& light) {
  const std::size_t at = TdsOpen(w, tds::kLight);
  PutVec(w, light.position);
  const std::size_t colour = TdsOpen(w, 0x0010);  // COLOR_F
  for (float f : light.colour) TdsPutF32(w, f);
  TdsClose(w, colour);
  TdsClose(w, at);
}

void PutObject(TdsWriter& w, const TdsObject& object) {
  const std::size_t at = TdsOpen(w, tds::kNamedObject);
  TdsPutName(w, object.name);
  switch (object.kind) {
    case TdsObjectKind::Mesh: PutMesh(w, object.mesh); break;
    case TdsObjectKind::Camera: PutCamera(w, object.camera); break;
    case TdsObjectKind::Light: PutLight(w, object.light); break;
  }
  TdsClose(w, at);
}

void PutMaterial(TdsWriter& w, const TdsMaterialEntry& m) {
  const std::size_t at = TdsOpen(w, tds::kMaterial);
  const std::size_t name = TdsOpen(w, tds::kMaterialName);
  TdsPutName(w, m.name);
  TdsClose(w, name);
  if (!m.textureFile.empty()) {
    const std::size_t map = TdsOpen(w, tds::kTextureMap);
    const std::size_t file = TdsOpen(w, tds::kMapFile);
    TdsPutName(w, m.textureFile);
    TdsClose(w, file);
    TdsClose(w, map);
  }
  TdsClose(w, at);
}

void PutMeshData(TdsWriter& w, const TdsScene& scene) {
  const std::size_t at = TdsOpen(w, tds::kMeshData);
  const std::size_t version = TdsOpen(w, tds::kMeshVersion);
  TdsPutU32(w, 3);
  TdsClose(w, version);
  PutExtra(w, scene.extraMesh);
  // Materials go before the objects, so their definitions stand ahead of the face groups that name
  // them.
  for (const TdsMaterialEntry& m : scene.materials) PutMaterial(w, m);
  for (const TdsObject& o : scene.objects) PutObject(w, o);
  TdsClose(w, at);
}

// ---- keyframer ----

void PutSpline(TdsWriter& w, const TdsSpline& s) {
  TdsPutU16(w, s.flags);
  // The order must match flag bits 0 to 4, since the bit number is the index.
  const float values[5] = {s.tension, s.continuity, s.bias, s.easeTo, s.easeFrom};
  for (int bit = 0; bit < 16; ++bit) {
    // The flag decides, not the value: a set bit writes its float even when that is 0. Flags of 5
    // give two bytes of flags and two floats, 10 bytes in all.
    if ((s.flags & (1u << bit)) == 0) continue;
    if (bit < 5)
      TdsPutF32(w, values[bit]);
    else
      TdsPutU32(w, 0);
  }
}

// Writes the 14 bytes that stand before the keys and leaves the chunk open; the caller must write
// exactly `keys` keys and then close it. A track without keys comes to 20 bytes.
std::size_t OpenTrack(TdsWriter& w, uint16_t id, std::size_t keys) {
  const std::size_t at = TdsOpen(w, id);
  TdsPutU16(w, 0);  // track flags
  TdsPutU32(w, 0);  // not used
  TdsPutU32(w, 0);
  TdsPutU32(w, static_cast<uint32_t>(keys));
  return at;
}

// Serves position and scale tracks, which differ only in id. Keys are written in the order given,
// without sorting by frame; a key with no spline flags takes 4 + 2 + 12 = 18 bytes.
void PutPosTrack(TdsWriter& w, uint16_t id, const std::vector<TdsPosKey>& keys) {
  const std::size_t at = OpenTrack(w, id, keys.size());
  for (const TdsPosKey& k : keys) {
    TdsPutU32(w, k.frame);
    PutSpline(w, k.spline);
    PutVec(w, k.value);
  }
  TdsClose(w, at);
}

void PutRotTrack(TdsWriter& w, const std::vector<TdsRotKey>& keys) {
  const std::size_t at = OpenTrack(w, tds::kRotTrack, keys.size());
  for (const TdsRotKey& k : keys) {
    TdsPutU32(w, k.frame);
    PutSpline(w, k.spline);
    TdsPutF32(w, k.angle);
    PutVec(w, k.axis);
  }
  TdsClose(w, at);
}

void PutScalarTrack(TdsWriter& w, uint16_t id, const std::vector<TdsScalarKey>& keys) {
  const std::size_t at = OpenTrack(w, id, keys.size());
  for (const TdsScalarKey& k : keys) {
    TdsPutU32(w, k.frame);
    PutSpline(w, k.spline);
    TdsPutF32(w, k.value);
  }
  TdsClose(w, at);
}

uint16_t NodeTag(TdsNodeKind kind) {
  switch (kind) {
    case TdsNodeKind::Object: return tds::kObjectNode;
    case TdsNodeKind::Camera: return tds::kCameraNode;
    case TdsNodeKind::Target: return tds::kTargetNode;
    case TdsNodeKind::Light: return tds::kLightNode;
    case TdsNodeKind::Ambient: return tds::kAmbientNode;
  }
  return tds::kObjectNode;
}

void PutNodeHeader(TdsWriter& w, const TdsNode& node) {
  if (node.id) {
    const std::size_t id = TdsOpen(w, tds::kNodeId);
    TdsPutU16(w, static_cast<uint16_t>(*node.id));
    TdsClose(w, id);
  }
  const std::size_t hdr = TdsOpen(w, tds::kNodeHeader);
  TdsPutName(w, node.name);
  TdsPutU16(w, 0x4000);  // flags 1
  TdsPutU16(w, 0);       // flags 2
  // 0xFFFF, the default, marks a node without a parent.
  TdsPutU16(w, node.parent);
  TdsClose(w, hdr);
  if (node.pivot) {
    const std::size_t pivot = TdsOpen(w, tds::kPivot);
    PutVec(w, *node.pivot);
    TdsClose(w, pivot);
  }
}

void PutNode(TdsWriter& w, const TdsNode& node) {
  const std::size_t at = TdsOpen(w, NodeTag(node.kind));
  PutNodeHeader(w, node);
  // Tests whether the track is set, not whether it holds keys: an empty one still writes its
  // header with a count of 0.
  if (node.position) PutPosTrack(w, tds::kPosTrack, *node.position);
  if (node.rotation) PutRotTrack(w, *node.rotation);
  if (node.scale) PutPosTrack(w, tds::kScaleTrack, *node.scale);
  if (node.fov) PutScalarTrack(w, tds::kFovTrack, *node.fov);
  if (node.roll) PutScalarTrack(w, tds::kRollTrack, *node.roll);
  PutExtra(w, node.extra);
  TdsClose(w, at);
}

void PutKeyframer(TdsWriter& w, const TdsScene& scene) {
  const std::size_t at = TdsOpen(w, tds::kKeyframer);
  const std::size_t hdr = TdsOpen(w, tds::kKfHeader);
  TdsPutU16(w, 5);  // revision
  TdsPutName(w, "ZEB");
  TdsPutU32(w, scene.segmentEnd);
  TdsClose(w, hdr);
  const std::size_t seg = TdsOpen(w, tds::kKfSegment);
  TdsPutU32(w, scene.segmentStart);
  TdsPutU32(w, scene.segmentEnd);
  TdsClose(w, seg);
  const std::size_t now = TdsOpen(w, tds::kKfCurrentTime);
  TdsPutU32(w, scene.segmentStart);
  TdsClose(w, now);
  for (const TdsNode& n : scene.nodes) PutNode(w, n);
  TdsClose(w, at);
}

}  // namespace

// Entries are added to `where` without clearing it, and offsets count from this file's first byte,
// so pass an empty vector to keep TdsFindChunk's answers to one file.
std::vector<uint8_t> TdsWriteScene(const TdsScene& scene, std::vector<TdsChunkAt>* where) {
  TdsWriter w;
  w.where = where;
  const std::size_t main = TdsOpen(w, tds::kMain);
  const std::size_t version = TdsOpen(w, tds::kVersion);
  TdsPutU32(w, 3);
  TdsClose(w, version);
  PutExtra(w, scene.extraTop);
  // This test and the one after the mesh data exclude each other, so the keyframer is written once
  // or, when switched off, not at all.
  if (scene.keyframer && scene.keyframerFirst) PutKeyframer(w, scene);
  PutMeshData(w, scene);
  if (scene.keyframer && !scene.keyframerFirst) PutKeyframer(w, scene);
  TdsClose(w, main);
  // Added after the main chunk closes, so its length leaves them out: with 3 trailing bytes it is
  // the file size minus 3.
  w.bytes.insert(w.bytes.end(), scene.trailingBytes, 0);
  // `bytes` is a member, so a plain return would copy it; the move hands the buffer over.
  return std::move(w.bytes);
}
