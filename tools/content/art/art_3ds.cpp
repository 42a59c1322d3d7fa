// The two placeholder 3D scenes, written as small 3DS chunk files: one textured mesh, its
// keyframer node with position and rotation tracks, and a camera with position, target,
// field-of-view and roll tracks. Coordinates are the file's own (z up).
#include <cmath>
#include <cstring>
#include <string>

#include "art.h"

namespace {

struct Writer {
  std::vector<uint8_t> bytes;
};

void PutU16(Writer& w, uint32_t v) {
  w.bytes.push_back(static_cast<uint8_t>(v & 255u));
  w.bytes.push_back(static_cast<uint8_t>((v >> 8) & 255u));
}
void PutU32(Writer& w, uint32_t v) {
  PutU16(w, v & 0xFFFFu);
  PutU16(w, v >> 16);
}
void PutF32(Writer& w, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  PutU32(w, u);
}
void PutName(Writer& w, const std::string& s) {
  for (char c : s) w.bytes.push_back(static_cast<uint8_t>(c));
  w.bytes.push_back(0);
}

// A chunk is opened with its id and a length placeholder, closed by patching the length,
// which counts the 6-byte header and everything nested in it.
size_t Open(Writer& w, uint32_t id) {
  const size_t at = w.bytes.size();
  PutU16(w, id);
  PutU32(w, 0);
  return at;
}
void Close(Writer& w, size_t at) {
  const uint32_t len = static_cast<uint32_t>(w.bytes.size() - at);
  for (int i = 0; i < 4; ++i) w.bytes[at + 2 + static_cast<size_t>(i)] = static_cast<uint8_t>((len >> (8 * i)) & 255u);
}

struct Vec3 {
  float x, y, z;
};
struct Mesh {
  std::vector<Vec3> points;
  std::vector<float> uv;  // two per point
  std::vector<uint16_t> faces;  // three per face, counter-clockwise seen from outside
};

void PutTrackHeader(Writer& w, uint32_t keys) {
  PutU16(w, 0);  // flags
  PutU32(w, 0);  // unused
  PutU32(w, 0);
  PutU32(w, keys);
}

struct PosKey {
  int frame;
  Vec3 v;
};
void PutPosTrack(Writer& w, uint32_t id, const std::vector<PosKey>& keys) {
  const size_t c = Open(w, id);
  PutTrackHeader(w, static_cast<uint32_t>(keys.size()));
  for (const PosKey& k : keys) {
    PutU32(w, static_cast<uint32_t>(k.frame));
    PutU16(w, 0);  // no spline parameters
    PutF32(w, k.v.x);
    PutF32(w, k.v.y);
    PutF32(w, k.v.z);
  }
  Close(w, c);
}

struct RotKey {
  int frame;
  float angle;
  Vec3 axis;
};
void PutRotTrack(Writer& w, const std::vector<RotKey>& keys) {
  const size_t c = Open(w, 0xB021);
  PutTrackHeader(w, static_cast<uint32_t>(keys.size()));
  for (const RotKey& k : keys) {
    PutU32(w, static_cast<uint32_t>(k.frame));
    PutU16(w, 0);
    PutF32(w, k.angle);
    PutF32(w, k.axis.x);
    PutF32(w, k.axis.y);
    PutF32(w, k.axis.z);
  }
  Close(w, c);
}

void PutScalarTrack(Writer& w, uint32_t id, float value) {
  const size_t c = Open(w, id);
  PutTrackHeader(w, 1);
  PutU32(w, 0);
  PutU16(w, 0);
  PutF32(w, value);
  Close(w, c);
}

void PutNodeHeader(Writer& w, int id, const std::string& name) {
  const size_t nid = Open(w, 0xB030);
  PutU16(w, static_cast<uint32_t>(id));
  Close(w, nid);
  const size_t hdr = Open(w, 0xB010);
  PutName(w, name);
  PutU16(w, 0);       // flags 1
  PutU16(w, 0);       // flags 2
  PutU16(w, 0xFFFF);  // no parent
  Close(w, hdr);
}

struct SceneDesc {
  std::string objectName, material, textureFile;
  Mesh mesh;
  Vec3 centre;
  std::vector<RotKey> spin;
  std::vector<PosKey> cameraPath, targetPath;
  float fov;
  int lastFrame;
};

void PutMesh(Writer& w, const SceneDesc& s) {
  const size_t named = Open(w, 0x4000);
  PutName(w, s.objectName);
  const size_t tri = Open(w, 0x4100);
  const size_t pts = Open(w, 0x4110);
  PutU16(w, static_cast<uint32_t>(s.mesh.points.size()));
  for (const Vec3& p : s.mesh.points) {
    PutF32(w, p.x + s.centre.x);
    PutF32(w, p.y + s.centre.y);
    PutF32(w, p.z + s.centre.z);
  }
  Close(w, pts);
  const size_t uv = Open(w, 0x4140);
  PutU16(w, static_cast<uint32_t>(s.mesh.points.size()));
  for (float f : s.mesh.uv) PutF32(w, f);
  Close(w, uv);
  // The mesh's local axes are the world axes, its origin the object's centre.
  const size_t mat = Open(w, 0x4160);
  const float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, s.centre.x, s.centre.y, s.centre.z};
  for (float f : m) PutF32(w, f);
  Close(w, mat);
  const size_t faces = Open(w, 0x4120);
  const size_t faceCount = s.mesh.faces.size() / 3;
  PutU16(w, static_cast<uint32_t>(faceCount));
  for (size_t i = 0; i < faceCount; ++i) {
    PutU16(w, s.mesh.faces[i * 3]);
    PutU16(w, s.mesh.faces[i * 3 + 1]);
    PutU16(w, s.mesh.faces[i * 3 + 2]);
    PutU16(w, 7);  // edge visibility flags
  }
  const size_t group = Open(w, 0x4130);
  PutName(w, s.material);
  PutU16(w, static_cast<uint32_t>(faceCount));
  for (size_t i = 0; i < faceCount; ++i) PutU16(w, static_cast<uint32_t>(i));
  Close(w, group);
  Close(w, faces);
  Close(w, tri);
  Close(w, named);
}

std::vector<uint8_t> WriteScene(const SceneDesc& s) {
  Writer w;
  const size_t main = Open(w, 0x4D4D);
  const size_t version = Open(w, 0x0002);
  PutU32(w, 3);
  Close(w, version);
  const size_t mdata = Open(w, 0x3D3D);
  const size_t meshVersion = Open(w, 0x3D3E);
  PutU32(w, 3);
  Close(w, meshVersion);
  // The material: a name whose seventh character is the texture page, and its bitmap.
  const size_t material = Open(w, 0xAFFF);
  const size_t matName = Open(w, 0xA000);
  PutName(w, s.material);
  Close(w, matName);
  const size_t texmap = Open(w, 0xA200);
  const size_t mapName = Open(w, 0xA300);
  PutName(w, s.textureFile);
  Close(w, mapName);
  Close(w, texmap);
  Close(w, material);
  PutMesh(w, s);
  // The camera object: its own values are placeholders, the keyframer tracks define it.
  const size_t camNamed = Open(w, 0x4000);
  PutName(w, "Camera01");
  const size_t cam = Open(w, 0x4700);
  const PosKey& c0 = s.cameraPath.front();
  const PosKey& t0 = s.targetPath.front();
  for (float f : {c0.v.x, c0.v.y, c0.v.z, t0.v.x, t0.v.y, t0.v.z, 0.0f, 35.0f}) PutF32(w, f);
  Close(w, cam);
  Close(w, camNamed);
  Close(w, mdata);

  const size_t kf = Open(w, 0xB000);
  const size_t seg = Open(w, 0xB008);
  PutU32(w, 0);
  PutU32(w, static_cast<uint32_t>(s.lastFrame));
  Close(w, seg);
  const size_t obj = Open(w, 0xB002);
  PutNodeHeader(w, 0, s.objectName);
  PutPosTrack(w, 0xB020, {{0, s.centre}});
  PutRotTrack(w, s.spin);
  PutPosTrack(w, 0xB022, {{0, {1, 1, 1}}});  // scale track: unused by the show
  Close(w, obj);
  const size_t camNode = Open(w, 0xB003);
  PutNodeHeader(w, 1, "Camera01");
  PutPosTrack(w, 0xB020, s.cameraPath);
  PutScalarTrack(w, 0xB023, s.fov);
  PutScalarTrack(w, 0xB024, 0.0f);
  Close(w, camNode);
  const size_t tgtNode = Open(w, 0xB004);
  PutNodeHeader(w, 2, "Camera01");
  PutPosTrack(w, 0xB020, s.targetPath);
  Close(w, tgtNode);
  Close(w, kf);
  Close(w, main);
  return w.bytes;
}

// A cube of half-size h, four points and two faces per side, each side mapped to the whole
// texture.
Mesh Cube(float h) {
  Mesh m;
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& n : normals) {
    // Two axes spanning the side, chosen so that u x v points along the outward normal.
    Vec3 u = std::fabs(n.z) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
    Vec3 v{n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x};  // n x u
    const uint16_t base = static_cast<uint16_t>(m.points.size());
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
      m.points.push_back({h * (n.x + c[0] * u.x + c[1] * v.x), h * (n.y + c[0] * u.y + c[1] * v.y),
                          h * (n.z + c[0] * u.z + c[1] * v.z)});
      m.uv.push_back((c[0] + 1) * 0.5f);
      m.uv.push_back((c[1] + 1) * 0.5f);
    }
    for (uint16_t i : {0, 1, 2, 0, 2, 3}) m.faces.push_back(static_cast<uint16_t>(base + i));
  }
  return m;
}

// A torus around the z axis: major radius R, tube radius r. The seams carry duplicated points
// so the texture repeats four whole times around the ring and once around the tube.
Mesh Torus(float R, float r, int around, int tube) {
  Mesh m;
  const float tau = 6.2831853f;
  for (int i = 0; i <= around; ++i) {
    const float a = tau * static_cast<float>(i) / static_cast<float>(around);
    for (int j = 0; j <= tube; ++j) {
      const float b = tau * static_cast<float>(j) / static_cast<float>(tube);
      const float d = R + r * std::cos(b);
      m.points.push_back({d * std::cos(a), d * std::sin(a), r * std::sin(b)});
      m.uv.push_back(4.0f * static_cast<float>(i) / static_cast<float>(around));
      m.uv.push_back(static_cast<float>(j) / static_cast<float>(tube));
    }
  }
  const int row = tube + 1;
  for (int i = 0; i < around; ++i) {
    for (int j = 0; j < tube; ++j) {
      const uint16_t p = static_cast<uint16_t>(i * row + j), q = static_cast<uint16_t>((i + 1) * row + j);
      // Outward: the ring direction (a) crossed with the tube direction (b) points out.
      for (uint16_t k : {p, q, static_cast<uint16_t>(q + 1), p, static_cast<uint16_t>(q + 1), static_cast<uint16_t>(p + 1)})
        m.faces.push_back(k);
    }
  }
  return m;
}

Vec3 Normalised(Vec3 v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}

}  // namespace

std::vector<uint8_t> BuildRingScene() {
  // A spinning steel cube at the centre of the particle ring; the camera sways on the near
  // side of the ring (file y negative), a little above it, always looking at the cube.
  SceneDesc s{"zebcube", "TEXTUR0", "RINGTEX.BMP", Cube(80.0f), {0, 0, 0}, {}, {}, {}, 45.0f, 1200};
  for (int k = 0; k <= 60; ++k)
    s.spin.push_back({k * 20, k == 0 ? 0.0f : 0.9f, Normalised({0.35f, 0.5f, 0.8f})});
  for (int k = 0; k <= 30; ++k) {
    const float a = 0.55f * std::sin(static_cast<float>(k) * 0.45f);
    const float dist = 880.0f - 160.0f * std::sin(static_cast<float>(k) * 0.3f);
    s.cameraPath.push_back({k * 40, {dist * std::sin(a), -dist * std::cos(a), 240.0f + 60.0f * std::cos(static_cast<float>(k) * 0.7f)}});
  }
  s.targetPath = {{0, {0, 0, 0}}, {1200, {0, 0, 10}}};
  return WriteScene(s);
}

std::vector<uint8_t> BuildClosingScene() {
  // A marble torus tumbling in front of a slowly circling camera.
  SceneDesc s{"zebtorus", "TEXTUR0", "CLOSETEX.BMP", Torus(90.0f, 36.0f, 24, 12), {0, 0, 0}, {}, {}, {}, 60.0f, 400};
  for (int k = 0; k <= 40; ++k) s.spin.push_back({k * 10, k == 0 ? 0.0f : 0.5f, Normalised({0.9f, 0.2f, 0.4f})});
  for (int k = 0; k <= 20; ++k) {
    const float a = 0.35f * std::sin(static_cast<float>(k) * 0.5f);
    s.cameraPath.push_back({k * 20, {230.0f * std::sin(a), -230.0f * std::cos(a), 40.0f * std::sin(static_cast<float>(k) * 0.8f)}});
  }
  s.targetPath = {{0, {0, 0, 0}}, {400, {0, 0, 0}}};
  return WriteScene(s);
}
