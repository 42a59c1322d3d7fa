// The 3DS reader on scenes written with the 3DS writer: the chunk table, the object-space step,
// the lists, names and texture numbers, the tracks of every node kind, the quirks of other
// tools' files, and every damaged file refused with its message and offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/virtual/host_virtual.h"
#include "scene3d/reader.h"
#include "scene3d/reader_fixture.h"
#include "scene3d/scene.h"
#include "support/bmp_fixture.h"

namespace {

using namespace readerfixture;

// Compares against held coordinates, not file ones: the reader swaps y and z, so a file position
// (10, 20, 30) is expected here as (10, 30, 20). Rotation axes also pass through this helper, but
// they are not swapped.
void ExpectPoint(const Point3& p, float x, float y, float z) {
  EXPECT_FLOAT_EQ(p.x, x);
  EXPECT_FLOAT_EQ(p.y, y);
  EXPECT_FLOAT_EQ(p.z, z);
}

// Round trip for scenes that must be accepted. The check on the error text is non-fatal, so a
// refused scene is still returned and the calling test goes on; tests therefore assert the counts
// they index by.
Reading ReadOk(const TdsScene& scene) {
  Reading r = Read(TdsWriteScene(scene));
  EXPECT_EQ(r.report.error, "");
  return r;
}

// Pins the whole record layout that the later tests rely on: the box fills vertices 4-7 and faces
// 4-5, the ball fills vertices 8-10 and face 6. Changing the base scene shifts the literal indices
// used throughout these tests.
TEST(ReadScene, BaseSceneFillsEveryRecord) {
  Reading r = ReadOk(BaseScene());
  const Scene3D& s = r.scene;
  ASSERT_EQ(s.objectCount, 2);
  const SceneObject& box = s.objects[0];
  const SceneObject& ball = s.objects[1];
  EXPECT_STREQ(box.name, "box");
  EXPECT_EQ(box.vertexCount, 4);
  EXPECT_EQ(box.faceCount, 2);
  // Offsets are record numbers times 12. The four reserved records come first, so the box starts
  // at 4 x 12 = 48, and the ball, behind the box's four vertices, at 8 x 12 = 96.
  EXPECT_EQ(box.vertexOffset, 48);  // global vertex 4
  EXPECT_EQ(box.faceOffset, 48);
  EXPECT_EQ(ball.vertexOffset, (4 + 4) * 12);
  EXPECT_EQ(ball.faceOffset, (4 + 2) * 12);
  // Records 0-3 reserved, then every vertex and face of the file.
  EXPECT_EQ(s.vertices.size(), 4u + 7u);
  EXPECT_EQ(s.viewVertices.size(), 11u);
  EXPECT_EQ(s.projVertices.size(), 11u);
  EXPECT_EQ(s.mapCoords.size(), 11u);
  EXPECT_EQ(s.faces.size(), 4u + 3u);
  EXPECT_EQ(s.faceCodes.size(), 7u);
  EXPECT_EQ(s.sortBufA.size(), 7u);
  // Identity axes and a first key at the origin: object space is the held (x, z, y) space.
  ExpectPoint(s.vertices[4], 1, 3, 2);
  // Vertex 7 is the box's last point, file (10, 11, 12), with y and z exchanged.
  ExpectPoint(s.vertices[7], 10, 12, 11);
  ExpectPoint(s.vertices[0], 0, 0, 0);
  // Faces hold (number + first global vertex) x 12, in file order.
  EXPECT_EQ(s.faces[4].a, 48);
  EXPECT_EQ(s.faces[4].b, 60);
  EXPECT_EQ(s.faces[4].c, 72);
  EXPECT_EQ(s.faces[5].c, 84);
  // The ball's face counts its corners from 0 within its own mesh, and the reader adds the ball's
  // first global vertex: corner 0 gives (0 + 8) x 12 = 96, corner 2 gives (2 + 8) x 12 = 120.
  EXPECT_EQ(s.faces[6].a, 96);
  EXPECT_EQ(s.faces[6].c, 120);
  // Face codes: the group's page plus the object's mark; a face no group names keeps 0.
  EXPECT_EQ(s.faceCodes[4], 0);
  EXPECT_EQ(s.faceCodes[5], 3);
  // The ball's name carries a '*', so its face code is the mark plus page 1. The box has no mark,
  // so its code is the page number alone.
  EXPECT_EQ(s.faceCodes[6], kFaceMarked + 1);
  EXPECT_EQ(box.textureNumber, 3);
  EXPECT_EQ(ball.textureNumber, 1);
  EXPECT_EQ(box.markFlag, 0);
  EXPECT_EQ(ball.markFlag, kFaceMarked);
  // A name that does not begin with a digit gives -1, and "7ball*" gives 7. This number decides
  // which of the two lists checked further down holds the object.
  EXPECT_EQ(box.drawNumber, -1);
  EXPECT_EQ(ball.drawNumber, 7);
  // Mapping coordinates x 65535, v not inverted.
  EXPECT_FLOAT_EQ(s.mapCoords[5].u, 0.25f * 65535.0f);
  EXPECT_FLOAT_EQ(s.mapCoords[5].v, 0.875f * 65535.0f);
  EXPECT_FLOAT_EQ(s.mapCoords[8].u, 0.0f);  // the ball has no mapping
  // Tracks in file order.
  ASSERT_EQ(s.posKeys.size(), 5u);
  EXPECT_EQ(r.report.posKeysUsed, 5);
  EXPECT_EQ(r.report.rotKeysUsed, 1);
  EXPECT_EQ(box.posKeyFirst, 0);
  EXPECT_EQ(ball.posKeyFirst, 1);
  ExpectPoint(s.posKeys[1].value, 10, 30, 20);
  EXPECT_EQ(box.rotKeyCount, 1);
  EXPECT_EQ(box.rotKeyFirst, 0);
  EXPECT_EQ(ball.rotKeyCount, 0);  // no rotation track: evaluated as no rotation
  EXPECT_EQ(s.rotKeys.size(), 1u);
  EXPECT_EQ(box.nodeId, 0);
  EXPECT_EQ(ball.nodeId, 1);
  ASSERT_EQ(s.cameras.size(), 1u);
  const SceneCamera& c = s.cameras[0];
  EXPECT_STREQ(c.name, "Camera01");
  EXPECT_EQ(c.posKeyFirst, 2);
  EXPECT_EQ(c.rollKeyFirst, 3);
  EXPECT_EQ(c.targetKeyFirst, 4);
  ExpectPoint(s.posKeys[2].value, 0, 0, -100);
  // A roll key is stored as a position key with the angle in x and zeros in y and z.
  ExpectPoint(s.posKeys[3].value, 5, 0, 0);
  // Lists and constants.
  EXPECT_EQ(s.nodeOrder, (std::vector<int32_t>{0, 1}));
  // An object is in one list or the other: the ball has a draw number and goes to the numbered
  // list, the box has none and goes to the sorted list. Both lists hold object indices, not draw
  // numbers.
  EXPECT_EQ(s.numberedCount, 1);
  EXPECT_EQ(s.numberedList[0], 1);
  EXPECT_EQ(s.sortedCount, 1);
  EXPECT_EQ(s.sortedList[0], 0);
  EXPECT_FLOAT_EQ(s.projScale, 358.0f);  // a field-of-view track, whatever its keys
  EXPECT_FLOAT_EQ(s.nearScale, 358.0f / 5.0f);
  EXPECT_FLOAT_EQ(s.nearZ, 5.0f);
  EXPECT_FLOAT_EQ(s.yScale, -0.84f);
  EXPECT_EQ(s.centreXBias, 103079215264.0);
  EXPECT_EQ(s.centreYBias, 103079215204.0);
}

// The keys of a field-of-view track have no effect on the scale; its mere presence sets 358. The
// warning has to match word for word, since the search compares whole strings.
TEST(ReadScene, FieldOfViewKeysAreNotReadAndTheAuthorIsTold) {
  Reading r = ReadOk(BaseScene());
  EXPECT_NE(std::find(r.report.warnings.begin(), r.report.warnings.end(),
                      "the field-of-view keys of node \"Camera01\" are not read: the projection scale becomes 358"),
            r.report.warnings.end());
}

TEST(ReadScene, WithoutFieldOfViewTrackTheCarriedScaleStays) {
  TdsScene scene = BaseScene();
  // Only the track is removed. The camera node stays, so the scene remains valid and the scale is
  // the single thing that can differ.
  scene.nodes[2].fov.reset();
  Reading fresh = ReadOk(scene);
  EXPECT_FLOAT_EQ(fresh.scene.projScale, 206.0f);
  EXPECT_FLOAT_EQ(fresh.carry.projScale, 206.0f);
  // A carry that met a field-of-view track in an earlier reading keeps 358.
  SceneReaderCarry carry;
  // The scale is state that outlives one reading: a scene without a field-of-view track inherits
  // what the carry holds, 206 when fresh or 358 here. Reading scenes in another order can
  // therefore change their projection.
  carry.projScale = 358.0f;
  Scene3D s;
  std::vector<uint8_t> bytes = TdsWriteScene(scene);
  ASSERT_EQ(ReadSceneImage(bytes.data(), bytes.size(), "x", 0, carry, s).error, "");
  EXPECT_FLOAT_EQ(s.projScale, 358.0f);
}

// The draw number is the run of digits at the start of the name and the mark is a '*' anywhere in
// it, as "3*top" shows. Sorting by draw number gives 3, 7, 42, 42, which are objects 4, 0, 1, 5.
// Number 55 appears in neither list, so the two counts add up to five for six objects.
TEST(ReadScene, DrawNumbersMarksAndListsFollowTheNames) {
  TdsScene scene = BaseScene();
  // Keeps the box and ball nodes although their objects are about to be replaced, and drops the
  // target node. Nodes that match no object name are accepted, and so is a camera without a
  // target.
  scene.nodes.resize(2);
  scene.nodes.push_back(BaseScene().nodes[2]);
  // Names: draw numbers 7, 42, -1, 55 (never drawn), 3, 42 again (ties in object order).
  const char* names[] = {"7box", "42wall", "box", "55help", "3*top", "42late"};
  scene.objects.clear();
  for (const char* n : names) scene.objects.push_back(MeshObject(n, {{0, 0, 0}}, {}));
  scene.objects.push_back(CameraObject("Camera01"));
  Reading r = ReadOk(scene);
  const Scene3D& s = r.scene;
  ASSERT_EQ(s.objectCount, 6);
  const int32_t expected[] = {7, 42, -1, 55, 3, 42};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s.objects[static_cast<std::size_t>(i)].drawNumber, expected[i]) << names[i];
  EXPECT_EQ(s.objects[4].markFlag, kFaceMarked);
  EXPECT_EQ(s.objects[0].markFlag, 0);
  ASSERT_EQ(s.numberedCount, 4);
  EXPECT_EQ(std::vector<int32_t>(s.numberedList.begin(), s.numberedList.begin() + 4),
            (std::vector<int32_t>{4, 0, 1, 5}));
  ASSERT_EQ(s.sortedCount, 1);
  EXPECT_EQ(s.sortedList[0], 2);
  // The list is sized for the object count and only the first numberedCount entries mean anything,
  // so a loop must stop at the count and not at size().
  EXPECT_EQ(s.numberedList.size(), 6u);  // room for every object
}

// Only the character at index 6 matters: "ABCDEF9extra" gives 9 whatever follows it. A name with
// fewer than seven characters, such as "123456", and a non-digit in that place both give 0 and not
// an error.
TEST(ReadScene, TextureNumberIsTheSeventhCharacterDigit) {
  struct Case {
    const char* material;
    int32_t texture;
  } cases[] = {{"TEXTUR3", 3}, {"ABCDEF9extra", 9}, {"TEXTURx", 0}, {"MAT", 0}, {"123456", 0}, {"", 0}};
  for (const Case& c : cases) {
    TdsScene scene = BaseScene();
    // The group names both faces, so face 4, which no group names in the base scene, also takes
    // the texture.
    scene.objects[0].mesh.groups = {{c.material, {0, 1}}};
    Reading r = ReadOk(scene);
    EXPECT_EQ(r.scene.objects[0].textureNumber, c.texture) << c.material;
    EXPECT_EQ(r.scene.faceCodes[4], c.texture) << c.material;
  }
}

// Each face keeps the page of its own group, while the object has a single number that every group
// overwrites. With pages 2 and then 1, the faces hold 2 and 1 and the object ends with 1.
TEST(ReadScene, LastMaterialGroupGivesTheObjectsTexture) {
  TdsScene scene = BaseScene();
  scene.objects[0].mesh.groups = {{"TEXTUR2", {0}}, {"TEXTUR1", {1}}};
  Reading r = ReadOk(scene);
  EXPECT_EQ(r.scene.faceCodes[4], 2);
  EXPECT_EQ(r.scene.faceCodes[5], 1);
  EXPECT_EQ(r.scene.objects[0].textureNumber, 1);
}

// Names from the mesh data and from the keyframer have to be cut at the same length. If only one
// side were cut, 31 characters would be compared with 40 and the object would lose both its node
// id and its track.
TEST(ReadScene, LongNamesAreCutTo31AndStillMatchTheirNodes) {
  const std::string longName(40, 'q');
  TdsScene scene = BaseScene();
  scene.objects[0].name = longName;
  scene.nodes[0].name = longName;
  scene.nodes[0].id = 9;
  Reading r = ReadOk(scene);
  EXPECT_EQ(std::string(r.scene.objects[0].name), longName.substr(0, 31));
  EXPECT_EQ(r.scene.objects[0].nodeId, 9);
  EXPECT_EQ(r.scene.objects[0].posKeyCount, 1);
  EXPECT_EQ(r.scene.objects[0].posKeyFirst, 0);
}

TEST(ReadScene, ObjectSpaceProjectsOntoTheMeshAxesAboutTheFirstKey) {
  TdsScene scene = BaseScene();
  TdsMesh& mesh = scene.objects[0].mesh;
  // Local X = file y, local Y = -file x, local Z = file z; origin anywhere (not used).
  const float m[4][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {50, 50, 50}};
  std::memcpy(mesh.matrix, m, sizeof m);
  // The second key lies well away from the first on purpose: only the first key may shift the
  // vertices, and using another one would show up in both expected points.
  scene.nodes[0].position = std::vector<TdsPosKey>{{0, {1, 1, 1}, {}}, {10, {9, 9, 9}, {}}};
  Reading r = ReadOk(scene);
  // File vertex (1,2,3) less the key (1,1,1) is (0,1,2): on the local axes (1, 0, 2), held (1, 2, 0).
  ExpectPoint(r.scene.vertices[4], 1, 2, 0);
  // (4,5,6) - (1,1,1) = (3,4,5): local (4, -3, 5), held (4, 5, -3).
  ExpectPoint(r.scene.vertices[5], 4, 5, -3);
  // The axes are kept as the file stores them, without the y and z swap applied to vertices and
  // key positions.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(r.scene.objects[0].meshAxes[i][j], m[i][j]);
}

// A missing track and a track with no keys must act alike: neither adds a key, and the vertices
// are shifted by nothing. With the base scene's key at file (10, 20, 30), the same vertex would
// come out as (-9, -30, -20).
TEST(ReadScene, ObjectWithoutPositionTrackComesIntoObjectSpaceAboutTheOrigin) {
  for (bool emptyTrack : {false, true}) {
    TdsScene scene = BaseScene();
    if (emptyTrack)
      scene.nodes[1].position = std::vector<TdsPosKey>{};
    else
      scene.nodes[1].position.reset();
    Reading r = ReadOk(scene);
    const SceneObject& ball = r.scene.objects[1];
    EXPECT_EQ(ball.posKeyCount, 0) << emptyTrack;
    // One fewer than the base scene's five, because only the ball's single key is gone.
    EXPECT_EQ(r.scene.posKeys.size(), 4u) << emptyTrack;
    ExpectPoint(r.scene.vertices[9], 1, 0, 0);  // the ball's (1,0,0) unmoved
  }
}

// With every track emptied, both key arrays have no elements at all, so nothing in the reader may
// touch a first key without looking at the count.
TEST(ReadScene, SceneWhoseOnlyTracksHaveNoKeys) {
  TdsScene scene = BaseScene();
  for (TdsNode& n : scene.nodes) {
    if (n.position) n.position = std::vector<TdsPosKey>{};
    if (n.rotation) n.rotation = std::vector<TdsRotKey>{};
    if (n.roll) n.roll = std::vector<TdsScalarKey>{};
  }
  Reading r = ReadOk(scene);
  EXPECT_TRUE(r.scene.posKeys.empty());
  EXPECT_TRUE(r.scene.rotKeys.empty());
  EXPECT_EQ(r.scene.objects[0].rotKeyCount, 0);
  ExpectPoint(r.scene.vertices[4], 1, 3, 2);
}

TEST(ReadScene, CameraTracksWithoutKeysStandAtTheOrigin) {
  TdsScene scene = BaseScene();
  scene.nodes[2].roll.reset();
  scene.nodes[3].position = std::vector<TdsPosKey>{};
  Reading r = ReadOk(scene);
  const SceneCamera& c = r.scene.cameras[0];
  EXPECT_EQ(c.rollKeyCount, 0);
  EXPECT_EQ(c.targetKeyCount, 0);
  // The count is what tells whether a track exists; the first index alone does not. Without the
  // roll the stored keys are box 0, ball 1 and camera 2, so the target's keys would begin at 3.
  EXPECT_EQ(c.targetKeyFirst, 3);  // where its keys would have started
  EXPECT_EQ(c.posKeyCount, 1);
  bool warned = false;
  for (const std::string& w : r.report.warnings) warned |= w.find("lacks position or target keys") != std::string::npos;
  EXPECT_TRUE(warned);
}

// Only the low 16 bits of a frame number count, and a time is the frame times 8: 0x00010005
// becomes 5 x 8 = 40, and 0x20000 becomes 0. A key's time can therefore be lower than that of the
// key before it.
TEST(ReadScene, KeysTakeLow16FrameBitsAndTheirSplineParameters) {
  TdsScene scene = BaseScene();
  TdsSpline tensionAndEaseTo;
  // Bits 1 and 8 announce a tension and an ease-to value, with the two bits between them clear.
  // The value after the tension must not be taken for the continuity, which is expected to stay 0.
  tensionAndEaseTo.flags = 1 | 8;
  tensionAndEaseTo.tension = 0.25f;
  tensionAndEaseTo.easeTo = 0.75f;
  TdsSpline withBit7 = TdsTcb(0, 0.5f, -0.5f);
  // Flag bits beyond the five spline parameters are set here and in the third key. The reader has
  // to step over whatever they bring, or the position behind them would be read from the wrong
  // bytes.
  withBit7.flags |= 0x80;
  TdsSpline everything = TdsTcb(0.1f, 0.2f, 0.3f);
  everything.flags |= 8 | 16 | 0x8000;
  everything.easeTo = 9;
  everything.easeFrom = 9;
  scene.nodes[0].position = std::vector<TdsPosKey>{
      {0x00010005, {1, 2, 3}, tensionAndEaseTo}, {0xFFFF, {4, 5, 6}, withBit7}, {0x20000, {7, 8, 9}, everything}};
  Reading r = ReadOk(scene);
  const PosKey* k = r.scene.posKeys.data();
  EXPECT_EQ(k[0].time, 5 * 8);
  EXPECT_EQ(k[1].time, 65535 * 8);
  EXPECT_EQ(k[2].time, 0);
  ExpectPoint(k[0].value, 1, 3, 2);
  ExpectPoint(k[1].value, 4, 6, 5);
  ExpectPoint(k[2].value, 7, 9, 8);
  EXPECT_FLOAT_EQ(k[0].tension, 0.25f);
  EXPECT_FLOAT_EQ(k[0].continuity, 0.0f);
  EXPECT_FLOAT_EQ(k[1].continuity, 0.5f);
  EXPECT_FLOAT_EQ(k[1].bias, -0.5f);
  EXPECT_FLOAT_EQ(k[2].tension, 0.1f);
  EXPECT_FLOAT_EQ(k[2].bias, 0.3f);
  // The tracks behind it are read from the right place.
  EXPECT_EQ(r.scene.objects[1].posKeyFirst, 3);
  ExpectPoint(r.scene.posKeys[3].value, 10, 30, 20);
}

TEST(ReadScene, RotationKeysAccumulateTheirOrientation) {
  TdsScene scene = BaseScene();
  scene.nodes[0].rotation = std::vector<TdsRotKey>{{0, 0.5f, {0, 0, 1}, {}}, {10, 0.25f, {0, 0, 1}, TdsTcb(0.5f, 0, 0)}};
  Reading r = ReadOk(scene);
  const RotKey* k = r.scene.rotKeys.data();
  EXPECT_EQ(k[1].time, 80);
  EXPECT_FLOAT_EQ(k[1].angle, 0.25f);
  ExpectPoint(k[1].axis, 0, 0, 1);  // axes as stored, not swapped
  EXPECT_FLOAT_EQ(k[1].tension, 0.5f);
  EXPECT_NEAR(k[0].quat.z, std::sin(0.25), 1e-6);
  EXPECT_NEAR(k[1].quat.x, 0.0, 1e-6);
  EXPECT_NEAR(k[1].quat.z, std::sin(0.375), 1e-6);
  EXPECT_NEAR(k[1].quat.w, std::cos(0.375), 1e-6);
  // Prepared: the control quaternions of a two-key track are written.
  EXPECT_NE(k[0].ctrlOut.w, 0.0f);
}

// With two keys and no spline parameters, both the tangent leaving the first key and the one
// reaching the second equal the difference of the positions, (8, 0, 0) - (0, 0, 0).
TEST(ReadScene, PositionTrackIsPreparedWithItsTangents) {
  TdsScene scene = BaseScene();
  scene.nodes[0].position = std::vector<TdsPosKey>{{0, {0, 0, 0}, {}}, {10, {8, 0, 0}, {}}};
  Reading r = ReadOk(scene);
  ExpectPoint(r.scene.posKeys[0].tangentOut, 8, 0, 0);
  ExpectPoint(r.scene.posKeys[1].tangentIn, 8, 0, 0);
}

TEST(ReadScene, LightNodePositionTrackIsSkippedWhole) {
  TdsScene scene = BaseScene();
  TdsObject light;
  light.kind = TdsObjectKind::Light;
  light.name = "box";  // same name as a mesh: the light's track must still not reach it
  scene.objects.push_back(light);
  TdsNode lightNode = ObjectNode("box", 7, {{0, {1, 1, 1}, {}}, {5, {2, 2, 2}, {}}, {9, {3, 3, 3}, {}}});
  lightNode.kind = TdsNodeKind::Light;
  // Placing the light node first makes a mistake visible: if its three keys were stored, or bound
  // by name, the box's track would no longer start at key 0.
  scene.nodes.insert(scene.nodes.begin(), lightNode);
  Reading r = ReadOk(scene);
  // Counted (three records more than the file's stored keys) but not stored.
  EXPECT_EQ(r.scene.posKeys.size(), 3u + 5u);
  EXPECT_EQ(r.report.posKeysUsed, 5);
  EXPECT_EQ(r.scene.objects[0].posKeyFirst, 0);
  ExpectPoint(r.scene.posKeys[0].value, 0, 0, 0);
  EXPECT_EQ(r.scene.cameras[0].targetKeyFirst, 4);
  EXPECT_EQ(r.scene.cameras.size(), 1u);  // a light is not a camera
}

// A roll track is bound neither by name nor by node kind. Even one under a node called "Second"
// goes to the first camera, and the light node's roll is stored although a light's position track
// is skipped.
TEST(ReadScene, RollGoesToTheFirstCameraUnderAnyNodeKind) {
  const TdsNodeKind kinds[] = {TdsNodeKind::Object, TdsNodeKind::Camera, TdsNodeKind::Target, TdsNodeKind::Light};
  for (TdsNodeKind kind : kinds) {
    TdsScene scene = BaseScene();
    scene.objects.push_back(CameraObject("Second"));
    // Removes the first camera's own roll, so the only roll left in the scene is the one under the
    // added node.
    scene.nodes[2].roll.reset();
    TdsNode other;
    other.kind = kind;
    other.name = "Second";
    other.id = 5;
    other.roll = std::vector<TdsScalarKey>{{0, 30.0f, {}}};
    scene.nodes.push_back(other);
    Reading r = ReadOk(scene);
    ASSERT_EQ(r.scene.cameras.size(), 2u);
    const SceneCamera& first = r.scene.cameras[0];
    // The added node comes last, so its roll key is the last one stored: four position and target
    // keys before it put it at index 4.
    EXPECT_EQ(first.rollKeyFirst, r.report.posKeysUsed - 1) << static_cast<int>(kind);
    EXPECT_FLOAT_EQ(r.scene.posKeys[static_cast<std::size_t>(first.rollKeyFirst)].value.x, 30.0f);
    EXPECT_EQ(r.scene.cameras[1].rollKeyCount, 0);
  }
}

// Position tracks are bound by name and roll tracks are not. "Front" comes first among the objects
// although its node is last in the keyframer, so it gets its own position but the roll found under
// "Camera01".
TEST(ReadScene, SecondCameraGetsItsOwnPositionTrack) {
  TdsScene scene = BaseScene();
  scene.objects.insert(scene.objects.begin(), CameraObject("Front"));
  TdsNode front = ObjectNode("Front", 8, {{0, {0, 0, 50}, {}}});
  front.kind = TdsNodeKind::Camera;
  scene.nodes.push_back(front);
  Reading r = ReadOk(scene);
  ASSERT_EQ(r.scene.cameras.size(), 2u);
  EXPECT_STREQ(r.scene.cameras[0].name, "Front");
  ExpectPoint(r.scene.posKeys[static_cast<std::size_t>(r.scene.cameras[0].posKeyFirst)].value, 0, 50, 0);
  EXPECT_EQ(r.scene.cameras[0].rollKeyFirst, 3);  // "Camera01"'s roll goes to the first camera
  bool warned = false;
  for (const std::string& w : r.report.warnings) warned |= w.find("\"Camera01\" is not used") != std::string::npos;
  EXPECT_TRUE(warned);
}

// Both boxes refer to the same keys; the track is not duplicated. The node order goes by ascending
// id and lists the first object that has each id: id 2 gives object 1, and id 4, held by objects 0
// and 2, gives object 0 twice. Object 2 itself does not appear.
TEST(ReadScene, ObjectsOfOneNameShareNodeAndTracks) {
  TdsScene scene = BaseScene();
  scene.objects.insert(scene.objects.begin() + 2, scene.objects[0]);  // a second "box", index 2
  scene.nodes[0].id = 4;
  scene.nodes[1].id = 2;
  Reading r = ReadOk(scene);
  ASSERT_EQ(r.scene.objectCount, 3);
  EXPECT_EQ(r.scene.objects[2].nodeId, 4);
  EXPECT_EQ(r.scene.objects[2].posKeyFirst, r.scene.objects[0].posKeyFirst);
  EXPECT_EQ(r.scene.objects[2].rotKeyFirst, r.scene.objects[0].rotKeyFirst);
  EXPECT_EQ(r.scene.nodeOrder, (std::vector<int32_t>{1, 0, 0}));
}

TEST(ReadScene, NodeIdIsSignExtendedAndCarriedToTheNextReading) {
  TdsScene scene = BaseScene();
  scene.nodes[0].id = -2;
  scene.nodes[1].id = 5;
  Reading r = ReadOk(scene);
  EXPECT_EQ(r.scene.objects[0].nodeId, -2);
  // The sign matters for the order. As a signed number -2 comes before 5, so object 0 is first;
  // read as unsigned it would be 65534 and the order would be reversed.
  EXPECT_EQ(r.scene.nodeOrder, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(r.carry.nodeId, 3);  // the target node's, the last read
  // Without NODE_ID chunks a node takes the id the previous reading left.
  for (TdsNode& n : scene.nodes) n.id.reset();
  std::vector<uint8_t> bytes = TdsWriteScene(scene);
  Scene3D again;
  ASSERT_EQ(ReadSceneImage(bytes.data(), bytes.size(), "x", 0, r.carry, again).error, "");
  EXPECT_EQ(again.objects[0].nodeId, 3);
  EXPECT_EQ(again.objects[1].nodeId, 3);
}

// Everything added here has to be stepped over without disturbing what is read. The result is
// compared with the plain base scene and not with literals, so the test still holds if the base
// scene's values change.
TEST(ReadScene, OtherToolsQuirksGoThrough) {
  TdsScene scene = BaseScene();
  scene.keyframerFirst = false;
  scene.extraTop = {{0x0100, {0, 0, 128, 63}}};            // master scale
  // The payload is a chunk in its own right: id 0x0010 and length 18, made of a 6-byte header and
  // twelve zero bytes.
  scene.extraMesh = {{0x2100, {0x10, 0, 18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}};  // ambient light
  scene.objects[0].mesh.smoothing = true;                  // unlisted chunk before the groups
  // The matrix may come ahead of the points it applies to; the vertices must still equal those of
  // the plain scene.
  scene.objects[0].mesh.matrixBeforePoints = true;
  scene.objects[0].mesh.extra = {{0x4165, {3}}, {0x4111, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}};
  TdsObject light;
  light.kind = TdsObjectKind::Light;
  light.name = "Omni01";
  // The light sits between the two meshes, so if it took an object number the ball would move to
  // index 2. The object count must stay 2.
  scene.objects.insert(scene.objects.begin() + 1, light);
  scene.nodes[0].pivot = TdsVec3{1, 2, 3};
  scene.nodes[0].scale = std::vector<TdsPosKey>{{0, {1, 1, 1}, {}}};
  scene.nodes[0].extra = {{0xB014, std::vector<uint8_t>(24, 0)}, {0xB029, std::vector<uint8_t>(14, 0)}};
  TdsNode ambient;
  ambient.kind = TdsNodeKind::Ambient;
  ambient.name = "$AMBIENT$";
  ambient.id = 9;
  ambient.position = std::vector<TdsPosKey>{{0, {5, 5, 5}, {}}};
  // An ambient node's keys are not even counted, so the key array keeps the plain scene's size.
  // That differs from a light node, whose keys are counted and then left unused.
  scene.nodes.insert(scene.nodes.begin(), ambient);
  scene.trailingBytes = 4;  // fewer than a chunk header behind the main chunk
  Reading plain = ReadOk(BaseScene());
  Reading r = ReadOk(scene);
  ASSERT_EQ(r.scene.objectCount, 2);
  EXPECT_EQ(r.scene.faceCodes, plain.scene.faceCodes);
  EXPECT_EQ(r.scene.objects[0].posKeyFirst, plain.scene.objects[0].posKeyFirst);
  EXPECT_EQ(r.scene.posKeys.size(), plain.scene.posKeys.size());  // the ambient node's track was skipped
  for (std::size_t i = 0; i < r.scene.vertices.size(); ++i)
    ExpectPoint(r.scene.vertices[i], plain.scene.vertices[i].x, plain.scene.vertices[i].y, plain.scene.vertices[i].z);
  // The warnings are joined so that each check can search all of them and print the full text on
  // failure. An unread chunk id is reported once with its number of occurrences, not once per
  // chunk.
  std::string all;
  for (const std::string& w : r.report.warnings) all += w + "\n";
  EXPECT_NE(all.find("light \"Omni01\" is not used"), std::string::npos) << all;
  EXPECT_NE(all.find("chunk 0x4150 (smoothing groups) is not read (1 time)"), std::string::npos) << all;
  EXPECT_NE(all.find("chunk 0xB001 (ambient node) is not read"), std::string::npos) << all;
  EXPECT_NE(all.find("chunk 0xAFFF (material) is not read (2 times)"), std::string::npos) << all;
}

// Mapping coordinates may follow the faces in the file, since they are stored per vertex and do
// not depend on the face list. The missing matrix is accepted with a warning: projecting onto zero
// axes puts the ball's three vertices, records 8 to 10, at the origin.
TEST(ReadScene, MappingBehindTheFacesAndNoMeshMatrix) {
  TdsScene scene = BaseScene();
  scene.objects[0].mesh.uvAfterFaces = true;
  scene.objects[1].mesh.hasMatrix = false;
  Reading plain = ReadOk(BaseScene());
  Reading r = ReadOk(scene);
  EXPECT_FLOAT_EQ(r.scene.mapCoords[5].u, plain.scene.mapCoords[5].u);
  EXPECT_FLOAT_EQ(r.scene.mapCoords[7].v, plain.scene.mapCoords[7].v);
  EXPECT_EQ(r.scene.faceCodes, plain.scene.faceCodes);
  // Without a matrix the axes stay zero, as every array the reader allocates starts.
  for (int i = 8; i < 11; ++i) ExpectPoint(r.scene.vertices[static_cast<std::size_t>(i)], 0, 0, 0);
  bool warned = false;
  for (const std::string& w : r.report.warnings)
    warned |= w == "object \"7ball*\" has no mesh matrix: all its vertices fall on one point";
  EXPECT_TRUE(warned);
}

// Node names are looked up while the keyframer is being read, so its position in the file matters.
// The keys are still stored, which is why the roll key has index 3 behind the three position keys,
// but no object or camera refers to those three.
TEST(ReadScene, KeyframerBeforeTheMeshDataLeavesObjectsUnplaced) {
  TdsScene scene = BaseScene();
  scene.keyframerFirst = true;
  Reading r = ReadOk(scene);
  // The nodes name objects not yet read: nothing is attached.
  EXPECT_EQ(r.scene.objects[1].posKeyCount, 0);
  EXPECT_EQ(r.scene.cameras[0].posKeyCount, 0);
  EXPECT_EQ(r.scene.cameras[0].rollKeyCount, 1);
  EXPECT_EQ(r.scene.cameras[0].rollKeyFirst, 3);  // roll needs no name
  ExpectPoint(r.scene.vertices[9], 1, 0, 0);
}

// Values near the largest float, about 3.4e38, overflow in ordinary steps: 3e38 - (-3e38) is
// already too large, as is 3e38 x 65535. The test asks only that the results are finite, not what
// they are.
TEST(ReadScene, FiniteInputGivesFiniteRecords) {
  TdsScene scene = BaseScene();
  scene.objects[0].mesh.points[0] = {3e38f, -3e38f, 3e38f};
  scene.objects[0].mesh.uv[0] = {3e38f, -3e38f};
  const float m[4][3] = {{3e38f, 3e38f, 3e38f}, {3e38f, 3e38f, 3e38f}, {3e38f, 3e38f, 3e38f}, {0, 0, 0}};
  std::memcpy(scene.objects[0].mesh.matrix, m, sizeof m);
  scene.nodes[0].position = std::vector<TdsPosKey>{{0, {-3e38f, 3e38f, -3e38f}, {}}, {1, {3e38f, 3e38f, 3e38f}, {}}};
  scene.nodes[0].rotation = std::vector<TdsRotKey>{{0, 3e38f, {3e38f, 3e38f, 3e38f}, {}}, {2, -3e38f, {3e38f, 0, 0}, {}}};
  Reading r = ReadOk(scene);
  for (const Point3& v : r.scene.vertices) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
  for (const MapCoord& c : r.scene.mapCoords) EXPECT_TRUE(std::isfinite(c.u) && std::isfinite(c.v));
  for (const RotKey& k : r.scene.rotKeys)
    EXPECT_TRUE(std::isfinite(k.quat.x) && std::isfinite(k.quat.y) && std::isfinite(k.quat.z) && std::isfinite(k.quat.w));
  for (const PosKey& k : r.scene.posKeys)
    EXPECT_TRUE(std::isfinite(k.tangentIn.x) && std::isfinite(k.tangentOut.y) && std::isfinite(k.tangentOut.z));
}

// ---- refused files ----

// A scene, its chunk offsets, and what to break in it.
struct Damage {
  // Printed when a check fails, to tell which row of the table it was.
  const char* what;
  // Breaks the scene's bytes in place. The chunk table is read-only here and describes the intact
  // scene, so it still gives the right positions after the change.
  std::function<void(std::vector<uint8_t>&, const std::vector<TdsChunkAt>&)> mutate;
  // The end of the expected text inside the parentheses. The test adds ")\n" before searching, so
  // the message must stop right after it.
  std::string reason;
  // The expected position relative to the start of the scene. A bad chunk length is reported at
  // the chunk's header, a list or key that is too long at the place where the bytes ran out.
  std::function<std::size_t(const std::vector<TdsChunkAt>&)> offset;
};

// Finds the header of the chunk with this id; n counts from 0 in file order, so 1 means the ball's
// face list or material group. A chunk that is not found fails the test, because no offset could
// then be right.
std::size_t At(const std::vector<TdsChunkAt>& where, uint16_t id, int n = 0) {
  const std::size_t at = TdsFindChunk(where, id, n);
  EXPECT_NE(at, SIZE_MAX) << std::hex << id;
  return at;
}

// A chunk header is a 2-byte id and a 4-byte length, so +2 addresses the length and +6 the
// payload. For a point list that is a 2-byte count followed by the points at +8: a count of 5 asks
// for 60 bytes where only 48 are present. In a face list each face takes 8 bytes, so +8 + 8 + 4 is
// the third corner of face 1.
TEST(ReadScene, DamagedFilesAreRefusedNamingTheSourceAndOffset) {
  using W = const std::vector<TdsChunkAt>&;
  using B = std::vector<uint8_t>&;
  // Key rows count past the 14-byte track header and the key's 4-byte frame and 2-byte flags. In
  // the rotation row, flags 0x0101 set two bits, each standing for a 4-byte value. These take 8 of
  // the 16 bytes that held the angle and axis, so the read fails at + 6 + 8. In the material rows
  // the 8 after the header is the seven-letter name and its terminator.
  const Damage cases[] = {
      {"chunk below its header", [](B b, W w) { PutU32At(b, At(w, tds::kPointArray) + 2, 5); },
       "chunk 0x4110 has length 5, less than its 6-byte header", [](W w) { return At(w, tds::kPointArray); }},
      {"chunk of length zero", [](B b, W w) { PutU32At(b, At(w, tds::kKfSegment) + 2, 0); },
       "chunk 0xB008 has length 0, less than its 6-byte header", [](W w) { return At(w, tds::kKfSegment); }},
      {"chunk past its parent",
       [](B b, W w) { PutU32At(b, At(w, tds::kPointArray) + 2, 300); },
       "chunk 0x4110 of 300 bytes runs past the end of its parent chunk (192 bytes left)",
       [](W w) { return At(w, tds::kPointArray); }},
      {"chunk past the image", [](B b, W w) { b.resize(At(w, tds::kKeyframer) + 40); },
       "runs past the end of the scene (40 bytes left)", [](W w) { return At(w, tds::kKeyframer); }},
      {"point count past its chunk", [](B b, W w) { PutU16At(b, At(w, tds::kPointArray) + 6, 5); },
       "a point list runs past the end of its chunk", [](W w) { return At(w, tds::kPointArray) + 8; }},
      {"face count past its chunk", [](B b, W w) { PutU16At(b, At(w, tds::kFaceArray) + 6, 60000); },
       "a face list runs past the end of its chunk", [](W w) { return At(w, tds::kFaceArray) + 8; }},
      {"group count past its chunk", [](B b, W w) { PutU16At(b, At(w, tds::kMaterialGroup) + 6 + 8, 3); },
       "a material group runs past the end of its chunk", [](W w) { return At(w, tds::kMaterialGroup) + 16; }},
      {"uv count past its chunk", [](B b, W w) { PutU16At(b, At(w, tds::kTexVerts) + 6, 9); },
       "a texture vertex list runs past the end of its chunk", [](W w) { return At(w, tds::kTexVerts) + 8; }},
      {"key count past its chunk", [](B b, W w) { PutU32At(b, At(w, tds::kPosTrack) + 6 + 10, 2); },
       "a position key runs past the end of its chunk", [](W w) { return At(w, tds::kPosTrack) + 6 + 14 + 18; }},
      {"key flags past its chunk", [](B b, W w) { PutU16At(b, At(w, tds::kRotTrack) + 6 + 14 + 4, 0x0101); },
       "a rotation key runs past the end of its chunk", [](W w) { return At(w, tds::kRotTrack) + 6 + 14 + 6 + 8; }},
      {"roll key past its chunk", [](B b, W w) { PutU32At(b, At(w, tds::kRollTrack) + 2, 6 + 14 + 8); },
       "a roll key runs past the end of its chunk", [](W w) { return At(w, tds::kRollTrack) + 6 + 14 + 6; }},
      {"track header past its chunk", [](B b, W w) { PutU32At(b, At(w, tds::kPosTrack) + 2, 6 + 13); },
       "a position key runs past the end of its chunk", [](W w) { return At(w, tds::kPosTrack) + 6; }},
      {"face vertex at the vertex count", [](B b, W w) { PutU16At(b, At(w, tds::kFaceArray) + 8 + 8 + 4, 4); },
       "face 1 names vertex 4 of a mesh of 4 vertices", [](W w) { return At(w, tds::kFaceArray) + 8 + 8 + 4; }},
      {"face vertex far beyond", [](B b, W w) { PutU16At(b, At(w, tds::kFaceArray, 1) + 8, 65535); },
       "face 0 names vertex 65535 of a mesh of 3 vertices", [](W w) { return At(w, tds::kFaceArray, 1) + 8; }},
      {"group face outside the object", [](B b, W w) { PutU16At(b, At(w, tds::kMaterialGroup) + 16, 2); },
       "material group face 2 is outside the object's 2 faces", [](W w) { return At(w, tds::kMaterialGroup) + 16; }},
      {"group face above 32767", [](B b, W w) { PutU16At(b, At(w, tds::kMaterialGroup, 1) + 16, 40000); },
       "material group face 40000 is outside the object's 1 faces", [](W w) { return At(w, tds::kMaterialGroup, 1) + 16; }},
      {"mesh matrix cut short", [](B b, W w) { PutU32At(b, At(w, tds::kMeshMatrix) + 2, 6 + 47); },
       "a mesh matrix runs past the end of its chunk", [](W w) { return At(w, tds::kMeshMatrix) + 6; }},
      {"node header without its flags", [](B b, W w) { PutU32At(b, At(w, tds::kNodeHeader) + 2, 6 + 4 + 5); },
       "a node header runs past the end of its chunk", [](W w) { return At(w, tds::kNodeHeader) + 6 + 4; }},
      {"empty node id", [](B b, W w) { PutU32At(b, At(w, tds::kNodeId) + 2, 7); },
       "a node id runs past the end of its chunk", [](W w) { return At(w, tds::kNodeId) + 6; }},
  };
  for (const Damage& c : cases) {
    std::vector<TdsChunkAt> where;
    // Written anew for each row, since the damage stays in the bytes.
    std::vector<uint8_t> bytes = TdsWriteScene(BaseScene(), &where);
    c.mutate(bytes, where);
    // As an item 1000 bytes into a file: the offset is the file's.
    std::vector<uint8_t> file(1000 + bytes.size(), 0xEE);
    std::copy(bytes.begin(), bytes.end(), file.begin() + 1000);
    const std::string folder = MakeTempDirectory("zeb-reader");
    const std::string path = folder + "/pack.bin";
    WriteFileBytes(path, file);
    SceneReaderCarry carry;
    Scene3D scene;
    // The size is taken after the damage, so the row that shortens the scene describes a shorter
    // item and not a file that ends too early, which would give another message.
    SceneReadReport report = ReadSceneFile(path.c_str(), 1000, static_cast<int64_t>(bytes.size()), carry, scene);
    const std::string expected = path + ": damaged scene at offset " + std::to_string(1000 + c.offset(where)) + " (";
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // message begins with the path and offset.
    EXPECT_EQ(report.error.rfind(expected, 0), 0u) << c.what << ": " << report.error;
    EXPECT_NE(report.error.find(c.reason + ")\n"), std::string::npos) << c.what << ": " << report.error;
    std::filesystem::remove_all(folder);
  }
}

// Files built chunk by chunk, for damage no scene record describes.
std::vector<uint8_t> Handmade(const std::function<void(TdsWriter&)>& body) {
  TdsWriter w;
  const std::size_t main = TdsOpen(w, tds::kMain);
  body(w);
  TdsClose(w, main);
  return w.bytes;
}

// A file of one mesh object (no name) holding `chunks`.
std::vector<uint8_t> InMesh(const std::vector<TdsChunk>& chunks) {
  return Handmade([&](TdsWriter& w) {
    const std::size_t tri = TdsOpen(w, tds::kTriObject);
    for (const TdsChunk& c : chunks) TdsPutChunk(w, c);
    TdsClose(w, tri);
  });
}

// A count of 1 and one point of three zero floats. With its header the chunk is 20 bytes, so
// whatever follows it in a mesh starts at 12 + 20 = 32, and after an empty 8-byte face list at 40.
const TdsChunk kOnePoint{tds::kPointArray, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

TEST(ReadScene, HandmadeDamageIsRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  const Case cases[] = {
      {"name without terminator", Handmade([](TdsWriter& w) {
         // The name has three letters and no zero byte before the chunk ends; the error gives the
         // start of the name, not the end of the chunk.
         const std::size_t named = TdsOpen(w, tds::kNamedObject);
         w.bytes.insert(w.bytes.end(), {'a', 'b', 'c'});
         TdsClose(w, named);
       }),
       "scene.3ds: damaged scene at offset 12 (a name runs past the end of its chunk)\n"},
      {"header past its parent", Handmade([](TdsWriter& w) {
         const std::size_t mdata = TdsOpen(w, tds::kMeshData);
         w.bytes.insert(w.bytes.end(), {1, 2, 3});
         TdsClose(w, mdata);
         // There are enough bytes behind the three stray ones to fill a header, so only a check
         // against the parent's end, and not against the end of the file, can refuse this.
         TdsPutChunk(w, {tds::kCamera, std::vector<uint8_t>(32, 0)});
       }),
       "scene.3ds: damaged scene at offset 12 (a chunk header runs past the end of its parent chunk)\n"},
      {"points outside a mesh", Handmade([](TdsWriter& w) {
         const std::size_t mdata = TdsOpen(w, tds::kMeshData);
         TdsPutChunk(w, {tds::kPointArray, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
         TdsClose(w, mdata);
       }),
       "scene.3ds: damaged scene at offset 12 (a point list comes before any mesh object)\n"},
      {"faces of a mesh without points", InMesh({{tds::kFaceArray, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}),
       "scene.3ds: damaged scene at offset 20 (face 0 names vertex 0 of a mesh of 0 vertices)\n"},
      {"two point lists in one mesh", InMesh({kOnePoint, {tds::kPointArray, {0, 0}}}),
       "scene.3ds: damaged scene at offset 32 (a second point list in one mesh)\n"},
      {"two face lists in one mesh", InMesh({kOnePoint, {tds::kFaceArray, {0, 0}}, {tds::kFaceArray, {0, 0}}}),
       "scene.3ds: damaged scene at offset 40 (a second face list in one mesh)\n"},
      {"more mapping than points",
       InMesh({kOnePoint, {tds::kTexVerts, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}),
       "scene.3ds: damaged scene at offset 32 (2 texture vertices for a mesh of 1 points)\n"},
      {"zero padding behind the main chunk", [] {
         std::vector<uint8_t> b = TdsWriteScene(BaseScene());
         const std::size_t end = b.size();
         // Sixteen bytes are enough for a chunk header, so they are read as one and refused. Fewer
         // than six bytes behind the main chunk are ignored, as the test of other tools' quirks
         // shows with four.
         b.resize(end + 16, 0);
         return b;
       }(),
       ""},
      {"wrong header", {0x4D, 0x4E, 8, 0, 0, 0, 0, 0}, "scene.3ds has wrong header"},
      {"one byte", {0x4D}, "scene.3ds has wrong header"},
      {"no camera", Handmade([](TdsWriter& w) { TdsPutChunk(w, {tds::kMeshData, {}}); }), "no camera in scene.3ds ??"},
      {"main chunk alone", {0x4D, 0x4D, 6, 0, 0, 0}, "no camera in scene.3ds ??"},
  };
  for (const Case& c : cases) {
    Reading r = Read(c.bytes);
    // An empty message marks the one row whose offset depends on the size of the base scene, so it
    // is matched by its reason alone. The other rows compare the full text, including whether it
    // ends in a newline.
    if (c.message.empty()) {
      // Zero padding reads as a chunk of length 0.
      EXPECT_NE(r.report.error.find("has length 0, less than its 6-byte header"), std::string::npos) << c.what;
    } else {
      EXPECT_EQ(r.report.error, c.message) << c.what;
    }
  }
}

// Failures to fetch the bytes are reported at the item's offset, before any chunk is looked at.
// Starting at 10 and asking for the whole size leaves exactly 10 bytes missing.
TEST(ReadScene, FilesThatCannotBeReadWhole) {
  const std::string folder = MakeTempDirectory("zeb-reader");
  const std::string path = folder + "/short.3ds";
  std::vector<uint8_t> bytes = TdsWriteScene(BaseScene());
  WriteFileBytes(path, bytes);
  SceneReaderCarry carry;
  Scene3D scene;
  const auto size = static_cast<int64_t>(bytes.size());
  EXPECT_EQ(ReadSceneFile(path.c_str(), 10, size, carry, scene).error,
            path + ": damaged scene at offset 10 (only " + std::to_string(size - 10) + " of " + std::to_string(size) +
                " bytes could be read)\n");
  EXPECT_EQ(ReadSceneFile(path.c_str(), -1, 10, carry, scene).error,
            path + ": damaged scene at offset -1 (an item of 10 bytes cannot be read there)\n");
  const std::string missing = folder + "/none.3ds";
  EXPECT_EQ(ReadSceneFile(missing.c_str(), 0, 10, carry, scene).error, "couldn't open " + missing);
  // Uses the same carry and scene as the three refused readings before it: a refusal must not stop
  // them from being used again.
  EXPECT_EQ(ReadSceneFile(path.c_str(), 0, size, carry, scene).error, "");
  std::filesystem::remove_all(folder);
}

// ---- the show's reader ----

class ShowReader : public ::testing::Test {
 protected:
  // The show's reader opens its pack by a relative name, so each test works in a folder of its
  // own. The old directory has to be noted before the change, or TearDown could not go back to it.
  void SetUp() override {
    ResetScene3D();
    previous_ = std::filesystem::current_path();
    folder_ = MakeTempDirectory("zeb-reader-show");
    std::filesystem::current_path(folder_);
  }
  // Leaves the folder before deleting it, because some systems refuse to remove the current
  // directory. The second reset keeps the carry and projection scale from reaching tests that run
  // later in the same process.
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
    ResetScene3D();
  }
  // "pelsark." with 500 filler bytes and then `scene`; the item's offset is 500.
  void WritePack(const std::vector<uint8_t>& scene) {
    // The filler is 0x55 and not the 0x4D that opens a main chunk, so reading at offset 0 gives
    // the wrong-header refusal that a later test expects.
    std::vector<uint8_t> pack(500 + scene.size(), 0x55);
    std::copy(scene.begin(), scene.end(), pack.begin() + 500);
    WriteFileBytes("pelsark.", pack);
  }
  std::filesystem::path previous_;
  std::string folder_;
};

TEST_F(ShowReader, ReadsTheItemAndSetsTheProjectionScale) {
  std::vector<uint8_t> bytes = TdsWriteScene(BaseScene());
  WritePack(bytes);
  // The caller owns the scene that ReadScene returns, so it goes straight into a unique_ptr.
  std::unique_ptr<Scene3D> scene(ReadScene(500, static_cast<int32_t>(bytes.size())));
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->objectCount, 2);
  EXPECT_FLOAT_EQ(CurrentProjScale, 358.0f);
  // Unlike the tests above, which pass a carry of their own, the show keeps one global carry
  // between readings. Here it holds the id of the last node read, the target's, until the reset
  // clears it.
  EXPECT_EQ(ReaderCarry.nodeId, 3);
  ResetScene3D();
  EXPECT_FLOAT_EQ(CurrentProjScale, 206.0f);
  EXPECT_EQ(ReaderCarry.nodeId, 0);
  EXPECT_EQ(ReaderCarry.name[0], '\0');
}

// What a refused ReadScene printed and the status it ended with; status -1 when it returned.
struct FatalRead {
  // Stays -1 if ReadScene returns normally, which keeps a missing refusal apart from an exit with
  // status 0.
  int status = -1;
  std::string output;
};

// ReadScene ends the program on a refusal, and here that end arrives as a ProcessEnd exception, so
// the test can go on. The captured output is fetched after the catch, which closes the capture
// whether or not the scene was refused.
FatalRead ReadExpectingFatal(int32_t offset, int32_t size) {
  FatalRead fatal;
  testing::internal::CaptureStdout();
  try {
    // Frees the scene in case the reading succeeds against expectation.
    delete ReadScene(offset, size);
  } catch (const ProcessEnd& end) {
    fatal.status = end.status;
  }
  fatal.output = testing::internal::GetCapturedStdout();
  return fatal;
}

// One damaged scene serves all three rows, since the checks come in order: too few bytes first,
// then the header, then the chunks. Asking for one byte more than the pack holds therefore reports
// the short read and not the bad point list.
TEST_F(ShowReader, RefusalsEndTheShowWithTheMessage) {
  std::vector<TdsChunkAt> where;
  std::vector<uint8_t> bytes = TdsWriteScene(BaseScene(), &where);
  // Raises the point count to 200, which would need 2400 bytes. The error is expected at the first
  // point, 8 bytes into the chunk, plus the pack's 500.
  PutU16At(bytes, TdsFindChunk(where, tds::kPointArray) + 6, 200);
  struct Case {
    const char* what;
    int32_t offset, size;
    std::string message;
  } cases[] = {
      {"damaged", 500, static_cast<int32_t>(bytes.size()),
       "pelsark.: damaged scene at offset " + std::to_string(500 + TdsFindChunk(where, tds::kPointArray) + 8) +
           " (a point list runs past the end of its chunk)\n"},
      {"wrong header", 0, 100, "pelsark. has wrong header"},
      {"truncated", 500, static_cast<int32_t>(bytes.size()) + 1,
       "pelsark.: damaged scene at offset 500 (only " + std::to_string(bytes.size()) + " of " +
           std::to_string(bytes.size() + 1) + " bytes could be read)\n"},
  };
  WritePack(bytes);
  for (const Case& c : cases) {
    const FatalRead fatal = ReadExpectingFatal(c.offset, c.size);
    EXPECT_EQ(fatal.status, 1) << c.what;
    EXPECT_NE(fatal.output.find(c.message), std::string::npos) << c.what << ": " << fatal.output;
  }
  // The pack is deleted only after the loop, because all three rows read it.
  std::filesystem::remove("pelsark.");
  const FatalRead missing = ReadExpectingFatal(0, 10);
  EXPECT_NE(missing.output.find("couldn't open pelsark."), std::string::npos);
  EXPECT_EQ(missing.status, 1);
}

}  // namespace
