// Files of the 3DS writer read by Debian's lib3ds and by our reader: both must see the same
// meshes, materials, mapping, mesh matrices, cameras, node ids and keys, so the writer and the
// reader are not only checked against each other.
#include <gtest/gtest.h>
#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "resources/pack.h"
#include "scene3d/reader.h"
#include "scene3d/reader_fixture.h"
#include "support/bmp_fixture.h"

namespace {

using namespace readerfixture;

struct Lib3dsCloser {
  void operator()(Lib3dsFile* f) const { lib3ds_file_free(f); }
};

// A scene that uses every kind of record the writer has, with keys of every spline parameter
// lib3ds reads.
TdsScene RichScene() {
  TdsScene s = BaseScene();
  TdsMesh& box = s.objects[0].mesh;
  const float m[4][3] = {{0.6f, 0.8f, 0}, {-0.8f, 0.6f, 0}, {0, 0, 1}, {3, 4, 5}};
  std::memcpy(box.matrix, m, sizeof m);
  box.smoothing = true;
  TdsObject light;
  light.kind = TdsObjectKind::Light;
  light.name = "Omni01";
  s.objects.push_back(light);
  s.objects.push_back(CameraObject("Camera02"));
  TdsSpline ease;
  ease.flags = 1 | 2 | 4 | 8 | 16;
  ease.tension = 0.25f;
  ease.continuity = -0.5f;
  ease.bias = 0.75f;
  ease.easeTo = 0.1f;
  ease.easeFrom = 0.2f;
  s.nodes[0].position =
      std::vector<TdsPosKey>{{0, {1, 2, 3}, {}}, {20, {4, -5, 6}, ease}, {45, {-7, 8, 9}, TdsTcb(0, 0.5f, 0)}};
  s.nodes[0].rotation = std::vector<TdsRotKey>{{0, 0.5f, {0, 0, 1}, {}}, {30, 1.25f, {0.6f, 0, 0.8f}, ease}};
  s.nodes[2].position = std::vector<TdsPosKey>{{0, {0, -100, 10}, {}}, {60, {50, -80, 20}, TdsTcb(0.5f, 0, 0)}};
  s.nodes[2].roll = std::vector<TdsScalarKey>{{0, 5.0f, {}}, {60, -15.0f, ease}};
  s.nodes[3].position = std::vector<TdsPosKey>{{0, {0, 0, 0}, {}}, {60, {10, 10, 0}, {}}};
  return s;
}

template <typename Key>
int KeyCount(const Key* k) {
  int n = 0;
  for (; k; k = k->next) ++n;
  return n;
}

void ExpectSameTcb(const Lib3dsTcb& tcb, int32_t time, float tension, float continuity, float bias) {
  EXPECT_EQ(tcb.frame * 8, time);
  EXPECT_EQ(tcb.tens, tension);
  EXPECT_EQ(tcb.cont, continuity);
  EXPECT_EQ(tcb.bias, bias);
}

// lib3ds's position keys against ours from `first`: file (x, y, z) is held (x, z, y).
void ExpectSamePosKeys(const Lib3dsLin3Track& track, const Scene3D& s, int32_t count, int32_t first) {
  ASSERT_EQ(KeyCount(track.keyL), count);
  const PosKey* ours = &s.posKeys[static_cast<std::size_t>(first)];
  for (const Lib3dsLin3Key* k = track.keyL; k; k = k->next, ++ours) {
    ExpectSameTcb(k->tcb, ours->time, ours->tension, ours->continuity, ours->bias);
    EXPECT_EQ(k->value[0], ours->value.x);
    EXPECT_EQ(k->value[1], ours->value.z);
    EXPECT_EQ(k->value[2], ours->value.y);
  }
}

// Reads `bytes` with lib3ds and with our reader and compares what both see.
void ExpectLib3dsAgrees(const std::vector<uint8_t>& bytes) {
  const std::string folder = MakeTempDirectory("zeb-lib3ds");
  const std::string path = folder + "/scene.3ds";
  WriteFileBytes(path, bytes);
  std::unique_ptr<Lib3dsFile, Lib3dsCloser> file(lib3ds_file_load(path.c_str()));
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(file) << "lib3ds refuses the file";
  Reading r = Read(bytes);
  ASSERT_EQ(r.report.error, "");
  const Scene3D& s = r.scene;

  int meshes = 0;
  for (Lib3dsMesh* m = file->meshes; m; m = m->next) ++meshes;
  ASSERT_EQ(meshes, s.objectCount);
  for (const SceneObject& o : s.objects) {
    SCOPED_TRACE(o.name);
    Lib3dsMesh* m = lib3ds_file_mesh_by_name(file.get(), o.name);
    ASSERT_TRUE(m);
    ASSERT_EQ(static_cast<int32_t>(m->points), o.vertexCount);
    ASSERT_EQ(static_cast<int32_t>(m->faces), o.faceCount);
    const int32_t firstVertex = o.vertexOffset / 12, firstFace = o.faceOffset / 12;
    for (int32_t i = 0; i < o.faceCount; ++i) {
      const Lib3dsFace& f = m->faceL[i];
      const Face& ours = s.faces[static_cast<std::size_t>(firstFace + i)];
      EXPECT_EQ(ours.a / 12 - firstVertex, f.points[0]);
      EXPECT_EQ(ours.b / 12 - firstVertex, f.points[1]);
      EXPECT_EQ(ours.c / 12 - firstVertex, f.points[2]);
      // A face in a material group: the page digit of its material and the object's mark.
      const bool grouped = f.material[0] != '\0';
      const bool digit = std::strlen(f.material) >= 7 && f.material[6] >= '0' && f.material[6] <= '9';
      const int page = digit ? f.material[6] - '0' : 0;
      EXPECT_EQ(s.faceCodes[static_cast<std::size_t>(firstFace + i)], grouped ? o.markFlag + page : 0);
    }
    ASSERT_EQ(static_cast<int32_t>(m->texels), m->texels ? o.vertexCount : 0);
    for (uint32_t i = 0; i < m->texels; ++i) {
      EXPECT_FLOAT_EQ(s.mapCoords[static_cast<std::size_t>(firstVertex) + i].u, m->texelL[i][0] * 65535.0f);
      EXPECT_FLOAT_EQ(s.mapCoords[static_cast<std::size_t>(firstVertex) + i].v, m->texelL[i][1] * 65535.0f);
    }
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) EXPECT_EQ(o.meshAxes[row][col], m->matrix[row][col]);
    // The node of the object's name: same id and the same keys.
    Lib3dsNode* node = lib3ds_file_node_by_name(file.get(), o.name, LIB3DS_OBJECT_NODE);
    ASSERT_TRUE(node);
    EXPECT_EQ(static_cast<int32_t>(node->node_id), o.nodeId);
    ExpectSamePosKeys(node->data.object.pos_track, s, o.posKeyCount, o.posKeyFirst);
    ASSERT_EQ(KeyCount(node->data.object.rot_track.keyL), o.rotKeyCount);
    const RotKey* rot = o.rotKeyCount ? &s.rotKeys[static_cast<std::size_t>(o.rotKeyFirst)] : nullptr;
    for (const Lib3dsQuatKey* k = node->data.object.rot_track.keyL; k; k = k->next, ++rot) {
      ExpectSameTcb(k->tcb, rot->time, rot->tension, rot->continuity, rot->bias);
      EXPECT_EQ(k->angle, rot->angle);
      EXPECT_EQ(k->axis[0], rot->axis.x);
      EXPECT_EQ(k->axis[1], rot->axis.y);
      EXPECT_EQ(k->axis[2], rot->axis.z);
    }
  }
  // The first camera of the file is ours; its nodes carry the same tracks.
  ASSERT_TRUE(file->cameras);
  int cameras = 0;
  for (Lib3dsCamera* c = file->cameras; c; c = c->next) ++cameras;
  EXPECT_EQ(cameras, static_cast<int>(s.cameras.size()));
  const SceneCamera& cam = s.cameras[0];
  ASSERT_TRUE(lib3ds_file_camera_by_name(file.get(), cam.name));
  Lib3dsNode* camNode = lib3ds_file_node_by_name(file.get(), cam.name, LIB3DS_CAMERA_NODE);
  Lib3dsNode* targetNode = lib3ds_file_node_by_name(file.get(), cam.name, LIB3DS_TARGET_NODE);
  ASSERT_TRUE(camNode && targetNode);
  ExpectSamePosKeys(camNode->data.camera.pos_track, s, cam.posKeyCount, cam.posKeyFirst);
  ExpectSamePosKeys(targetNode->data.target.pos_track, s, cam.targetKeyCount, cam.targetKeyFirst);
  ASSERT_EQ(KeyCount(camNode->data.camera.roll_track.keyL), cam.rollKeyCount);
  const PosKey* roll = &s.posKeys[static_cast<std::size_t>(cam.rollKeyFirst)];
  for (const Lib3dsLin1Key* k = camNode->data.camera.roll_track.keyL; k; k = k->next, ++roll) {
    ExpectSameTcb(k->tcb, roll->time, roll->tension, roll->continuity, roll->bias);
    EXPECT_EQ(k->value, roll->value.x);
  }
  // A field-of-view track sets the projection scale whatever its keys say.
  EXPECT_FLOAT_EQ(s.projScale, camNode->data.camera.fov_track.keyL ? 358.0f : 206.0f);
}

TEST(ReadSceneAgainstLib3ds, SeesTheSameMeshesCamerasAndKeys) { ExpectLib3dsAgrees(TdsWriteScene(RichScene())); }

bool SamePoint(const Point3& a, const Point3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

const SceneObject* Named(const Scene3D& s, const char* name) {
  for (const SceneObject& o : s.objects)
    if (std::strcmp(o.name, name) == 0) return &o;
  return nullptr;
}

void ExpectSameTrack(const Scene3D& a, int32_t countA, int32_t firstA, const Scene3D& b, int32_t countB, int32_t firstB) {
  ASSERT_EQ(countA, countB);
  for (int32_t i = 0; i < countA; ++i) {
    const PosKey& x = a.posKeys[static_cast<std::size_t>(firstA + i)];
    const PosKey& y = b.posKeys[static_cast<std::size_t>(firstB + i)];
    EXPECT_EQ(x.time, y.time) << i;
    EXPECT_TRUE(SamePoint(x.value, y.value) && SamePoint(x.tangentIn, y.tangentIn) && SamePoint(x.tangentOut, y.tangentOut))
        << i;
    EXPECT_EQ(x.tension, y.tension) << i;
  }
}

// Object `x` of scene a and the object of its name in scene b: the same mesh, mapping, codes and
// tracks, wherever each lies in its scene's arrays.
void ExpectSameObject(const Scene3D& a, const SceneObject& x, const Scene3D& b) {
  SCOPED_TRACE(x.name);
  const SceneObject* y = Named(b, x.name);
  ASSERT_TRUE(y);
  EXPECT_EQ(std::memcmp(x.meshAxes, y->meshAxes, sizeof x.meshAxes), 0);
  EXPECT_EQ(x.nodeId, y->nodeId);
  EXPECT_EQ(x.textureNumber, y->textureNumber);
  ASSERT_EQ(x.vertexCount, y->vertexCount);
  ASSERT_EQ(x.faceCount, y->faceCount);
  const auto vx = static_cast<std::size_t>(x.vertexOffset / 12), vy = static_cast<std::size_t>(y->vertexOffset / 12);
  for (std::size_t i = 0; i < static_cast<std::size_t>(x.vertexCount); ++i) {
    EXPECT_TRUE(SamePoint(a.vertices[vx + i], b.vertices[vy + i])) << i;
    EXPECT_EQ(a.mapCoords[vx + i].u, b.mapCoords[vy + i].u) << i;
    EXPECT_EQ(a.mapCoords[vx + i].v, b.mapCoords[vy + i].v) << i;
  }
  const auto fx = static_cast<std::size_t>(x.faceOffset / 12), fy = static_cast<std::size_t>(y->faceOffset / 12);
  for (std::size_t i = 0; i < static_cast<std::size_t>(x.faceCount); ++i) {
    const Face &p = a.faces[fx + i], &q = b.faces[fy + i];
    EXPECT_EQ(p.a - x.vertexOffset, q.a - y->vertexOffset) << i;
    EXPECT_EQ(p.b - x.vertexOffset, q.b - y->vertexOffset) << i;
    EXPECT_EQ(p.c - x.vertexOffset, q.c - y->vertexOffset) << i;
    EXPECT_EQ(a.faceCodes[fx + i], b.faceCodes[fy + i]) << i;
  }
  ExpectSameTrack(a, x.posKeyCount, x.posKeyFirst, b, y->posKeyCount, y->posKeyFirst);
  ASSERT_EQ(x.rotKeyCount, y->rotKeyCount);
  for (int32_t i = 0; i < x.rotKeyCount; ++i) {
    const RotKey& p = a.rotKeys[static_cast<std::size_t>(x.rotKeyFirst + i)];
    const RotKey& q = b.rotKeys[static_cast<std::size_t>(y->rotKeyFirst + i)];
    EXPECT_EQ(std::memcmp(&p.quat, &q.quat, sizeof(Quat)), 0) << i;
    EXPECT_EQ(std::memcmp(&p.ctrlOut, &q.ctrlOut, sizeof(Quat)), 0) << i;
  }
}

// The scene written again by lib3ds's own writer (its chunk order, meshes in its own order, its
// extra chunks and node headers) reads as the same scene, but for the projection scale.
void ExpectSameAfterLib3dsSaves(const std::vector<uint8_t>& bytes) {
  const std::string folder = MakeTempDirectory("zeb-lib3ds");
  WriteFileBytes(folder + "/ours.3ds", bytes);
  std::unique_ptr<Lib3dsFile, Lib3dsCloser> file(lib3ds_file_load((folder + "/ours.3ds").c_str()));
  ASSERT_TRUE(file);
  ASSERT_TRUE(lib3ds_file_save(file.get(), (folder + "/theirs.3ds").c_str()));
  const std::vector<uint8_t> theirs = ReadFileBytes(folder + "/theirs.3ds");
  std::filesystem::remove_all(folder);
  ASSERT_NE(theirs, bytes);
  const Reading a = Read(bytes), b = Read(theirs);
  ASSERT_EQ(b.report.error, "");
  ASSERT_EQ(b.scene.objectCount, a.scene.objectCount);
  for (const SceneObject& x : a.scene.objects) ExpectSameObject(a.scene, x, b.scene);
  const SceneCamera &c = a.scene.cameras[0], &d = b.scene.cameras[0];
  EXPECT_STREQ(c.name, d.name);
  ExpectSameTrack(a.scene, c.posKeyCount, c.posKeyFirst, b.scene, d.posKeyCount, d.posKeyFirst);
  ExpectSameTrack(a.scene, c.targetKeyCount, c.targetKeyFirst, b.scene, d.targetKeyCount, d.targetKeyFirst);
  ExpectSameTrack(a.scene, c.rollKeyCount, c.rollKeyFirst, b.scene, d.rollKeyCount, d.rollKeyFirst);
  // lib3ds writes a field-of-view track for every camera node, so its files always get 358.
  EXPECT_EQ(b.scene.projScale, 358.0f);
}

TEST(ReadSceneAgainstLib3ds, SceneSavedByLib3dsReadsTheSame) { ExpectSameAfterLib3dsSaves(TdsWriteScene(RichScene())); }

// The default scenes as the build packs them (with the pack's padding chunk).
TEST(ReadSceneAgainstLib3ds, DefaultScenesToo) {
  const std::vector<uint8_t> pack = ReadFileBytes(std::string(ZEB_BINARY_DIR) + "/" + kDataPackName);
  ASSERT_EQ(pack.size(), static_cast<std::size_t>(kDataPackSize));
  for (const PackItem& item : {kRingSceneFile, kClosingSceneFile}) {
    SCOPED_TRACE(item.offset);
    const auto begin = pack.begin() + item.offset;
    const std::vector<uint8_t> scene(begin, begin + item.size);
    ExpectLib3dsAgrees(scene);
    ExpectSameAfterLib3dsSaves(scene);
  }
}

}  // namespace
