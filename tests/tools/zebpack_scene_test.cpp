// zebpack scene run as a program: the JSON of a scene file and of a pack's scene items, checked
// key by key against the reader and the evaluation run here, against the camera formulas on a
// scene simple enough to work out by hand, and the reader's refusals passed on with status 1.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "resources/pack.h"
#include "scene3d/eval.h"
#include "scene3d/reader.h"
#include "scene3d/scene.h"
#include "support/bmp_fixture.h"
#include "support/programs.h"
#include "tds/tds_writer.h"

namespace {

using nlohmann::json;

// Prepends the program's path and the scene subcommand, so each test passes just what a user would
// type after "zebpack scene"; an empty list runs the subcommand with no arguments.
testsupport::ProgramRun RunScene(const std::vector<std::string>& args) {
  std::vector<std::string> argv{std::string(ZEB_BINARY_DIR) + "/zebpack", "scene"};
  argv.insert(argv.end(), args.begin(), args.end());
  return testsupport::RunProgram(argv);
}

// A camera at file (0, -10, 0) looking at the origin, no roll: held (0, 0, -10), so the view is
// the identity turned into a translation of 10 along z. One unturned cube-corner object placed
// at file (1, 2, 3), one numbered and marked object, a light and a second camera.
TdsScene SimpleScene() {
  // The expected values in the tests below rest on the names, ids and key times chosen here, so a
  // change to this scene must be carried into them.
  TdsScene s;
  TdsObject a;
  a.name = "plate";
  a.mesh.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  a.mesh.faces = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 2, 3}};
  // Faces 0 to 2 are in the group and face 3 is left out, which gives the plate one face of code 0
  // and three of code 2.
  a.mesh.groups = {{"TEXTUR2", {0, 1, 2}}};
  // One pair for each of the four points. The JSON holds them as integers with 1 scaled to 65535,
  // so (1, 0) is expected as 65535, 0.
  a.mesh.uv = {{0, 0}, {1, 0}, {0, 1}, {0.5f, 0.5f}};
  TdsObject b;
  b.name = "3glow*";
  b.mesh.points = {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}};
  b.mesh.faces = {{0, 1, 2}};
  b.mesh.groups = {{"TEXTUR1", {0}}};
  TdsObject light;
  light.kind = TdsObjectKind::Light;
  light.name = "Omni";
  // The second camera gets no node further down, so it is listed with zero position keys and named
  // in a warning.
  TdsObject cam, cam2;
  cam.kind = cam2.kind = TdsObjectKind::Camera;
  cam.name = "Cam";
  cam2.name = "Spare";
  s.objects = {a, b, light, cam, cam2};
  TdsNode na;
  na.name = "plate";
  // The ids run against the order of the objects: the plate is object 0 with id 1, the glow object
  // 1 with id 0. That lets the test tell object order from node order, where the plate comes
  // second.
  na.id = 1;
  na.position = std::vector<TdsPosKey>{{0, {1, 2, 3}, {}}};
  na.rotation = std::vector<TdsRotKey>{{0, 0, {0, 0, 1}, {}}};
  TdsNode nb;
  nb.name = "3glow*";
  nb.id = 0;
  // Two keys, with tension on the second. Frame 10 of the file is expected as time 80 in the JSON,
  // eight ticks to a frame.
  nb.position = std::vector<TdsPosKey>{{0, {5, 5, 5}, {}}, {10, {5, 5, 15}, TdsTcb(0.5f, 0, 0)}};
  nb.rotation = std::vector<TdsRotKey>{{0, 0, {0, 0, 1}, {}}, {10, 1.0f, {0, 0, 1}, {}}};
  TdsNode nc;
  nc.kind = TdsNodeKind::Camera;
  nc.name = "Cam";
  nc.id = 2;
  nc.position = std::vector<TdsPosKey>{{0, {0, -10, 0}, {}}};
  nc.roll = std::vector<TdsScalarKey>{{0, 0, {}}};
  TdsNode nt;
  nt.kind = TdsNodeKind::Target;
  // The target bears the camera's own name; its node kind is what tells the two apart.
  nt.name = "Cam";
  nt.id = 3;
  nt.position = std::vector<TdsPosKey>{{0, {0, 0, 0}, {}}};
  s.nodes = {na, nb, nc, nt};
  return s;
}

// Gives each test a temporary folder of its own for the files it writes and removes it afterwards,
// even when an assertion ends the test early.
class ZebpackScene : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeTempDirectory("zeb-zebpack-scene"); }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    // A test may have activated a scene that lived on its own stack and is gone by now, so the
    // evaluation state is reset before another test runs in this process.
    ResetScene3D();
  }
  // Returns the full path because the tests need it twice, as the program's argument and as the
  // start of the error message they expect.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder_ + "/" + name;
    WriteFileBytes(path, bytes);
    return path;
  }
  std::string folder_;
};

// Comparing whole sets makes a missing key and an unexpected one both fail, while the order of the
// keys in the JSON does not matter.
std::set<std::string> Keys(const json& object) {
  std::set<std::string> keys;
  for (const auto& item : object.items()) keys.insert(item.key());
  return keys;
}

// Every float of the JSON reads back as exactly the float it was written from.
void ExpectFloats(const json& values, const float* expected, std::size_t n) {
  // A wrong length leaves this helper before the loop can index past the end, but the calling test
  // goes on. The comparison has no tolerance, so the JSON must carry enough digits to restore each
  // float exactly.
  ASSERT_EQ(values.size(), n);
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(values[i].get<float>(), expected[i]) << i;
}

TEST_F(ZebpackScene, PrintsTheReadersSceneWithItsFixedKeys) {
  const std::vector<uint8_t> bytes = TdsWriteScene(SimpleScene());
  const std::string path = Write("simple.3ds", bytes);
  const testsupport::ProgramRun run = RunScene({path, "--at", "0,40,-8,200"});
  ASSERT_EQ(run.status, 0) << run.err;
  const json doc = json::parse(run.out);
  EXPECT_EQ(Keys(doc), (std::set<std::string>{"objectCount", "objects", "cameras", "nodeOrder", "numberedList",
                                               "sortedList", "projScale", "nearScale", "posKeysUsed", "rotKeysUsed",
                                               "posKeys", "rotKeys", "ticks", "warnings"}));
  // The same reading here, record by record.
  SceneReaderCarry carry;
  Scene3D s;
  // Reads the same bytes in this process, so most expectations below come from the linked reader
  // and check that the program prints its result unchanged.
  const SceneReadReport report = ReadSceneImage(bytes.data(), bytes.size(), path.c_str(), 0, carry, s, true);
  ASSERT_EQ(report.error, "");
  ASSERT_EQ(doc["objectCount"], s.objectCount);
  ASSERT_EQ(doc["objects"].size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const json& o = doc["objects"][i];
    const SceneObject& r = s.objects[i];
    EXPECT_EQ(Keys(o), (std::set<std::string>{"name", "vertexCount", "faceCount", "vertexOffset", "faceOffset",
                                              "drawNumber", "markFlag", "textureNumber", "nodeId", "posKeyCount",
                                              "posKeyFirst", "rotKeyCount", "rotKeyFirst", "meshAxes", "firstVertices",
                                              "firstFaces", "firstMapCoords", "faceCodeCounts"}));
    EXPECT_EQ(o["name"], r.name);
    EXPECT_EQ(o["vertexOffset"], r.vertexOffset);
    EXPECT_EQ(o["faceOffset"], r.faceOffset);
    EXPECT_EQ(o["drawNumber"], r.drawNumber);
    EXPECT_EQ(o["markFlag"], r.markFlag);
    EXPECT_EQ(o["textureNumber"], r.textureNumber);
    EXPECT_EQ(o["nodeId"], r.nodeId);
    EXPECT_EQ(o["posKeyFirst"], r.posKeyFirst);
    EXPECT_EQ(o["rotKeyCount"], r.rotKeyCount);
    for (int row = 0; row < 3; ++row) ExpectFloats(o["meshAxes"][row], r.meshAxes[row], 3);
    // The offset counts bytes and a vertex is three 4-byte floats, so dividing by 12 gives the
    // index in the vertex array all objects share: offset 48 would be vertex 4.
    const std::size_t v0 = static_cast<std::size_t>(r.vertexOffset / 12);
    ASSERT_EQ(o["firstVertices"].size(), 3u);  // up to three
    for (std::size_t k = 0; k < 3; ++k) {
      const Point3& v = s.vertices[v0 + k];
      const float xyz[3] = {v.x, v.y, v.z};
      ExpectFloats(o["firstVertices"][k], xyz, 3);
    }
    const json& face = o["firstFaces"][0];
    // Face records are 12 bytes apart as well, so the same division finds the object's first face.
    const Face& f = s.faces[static_cast<std::size_t>(r.faceOffset / 12)];
    EXPECT_EQ(face, json::array({f.a, f.b, f.c}));
  }
  // The plate: four faces, three in TEXTUR2, one in none; the glow: marked page 1.
  EXPECT_EQ(doc["objects"][0]["faceCodeCounts"], (json{{"0", 1}, {"2", 3}}));
  // 257 is 256 for the mark plus 1 for the page, all on the glow's single face.
  EXPECT_EQ(doc["objects"][1]["faceCodeCounts"], (json{{"257", 1}}));
  EXPECT_EQ(doc["objects"][0]["firstMapCoords"], (json{{0, 0}, {65535, 0}, {0, 65535}}));
  // The glow has no mapping coordinates in the file, and zeros stand in for each of its vertices.
  EXPECT_EQ(doc["objects"][1]["firstMapCoords"], (json{{0, 0}, {0, 0}, {0, 0}}));
  EXPECT_EQ(doc["nodeOrder"], (json{1, 0}));
  EXPECT_EQ(doc["numberedList"], (json{1}));
  EXPECT_EQ(doc["sortedList"], (json{0}));
  EXPECT_EQ(doc["projScale"], 206);
  EXPECT_EQ(doc["posKeysUsed"], report.posKeysUsed);
  ASSERT_EQ(doc["cameras"].size(), 2u);
  EXPECT_EQ(Keys(doc["cameras"][0]), (std::set<std::string>{"name", "posKeyCount", "posKeyFirst", "targetKeyCount",
                                                             "targetKeyFirst", "rollKeyCount", "rollKeyFirst"}));
  EXPECT_EQ(doc["cameras"][0]["name"], "Cam");
  EXPECT_EQ(doc["cameras"][1]["posKeyCount"], 0);
  ASSERT_EQ(doc["posKeys"].size(), s.posKeys.size());
  // Index 2 is the glow's second key: the plate's single key comes first, then the glow's two.
  const PosKey& k1 = s.posKeys[2];
  const json& j1 = doc["posKeys"][2];
  EXPECT_EQ(j1["time"], 80);
  const float tangent[3] = {k1.tangentIn.x, k1.tangentIn.y, k1.tangentIn.z};
  ExpectFloats(j1["tangentIn"], tangent, 3);
  EXPECT_EQ(j1["tension"].get<float>(), 0.5f);
  ASSERT_EQ(doc["rotKeys"].size(), s.rotKeys.size());
  const float quat[4] = {s.rotKeys[2].quat.x, s.rotKeys[2].quat.y, s.rotKeys[2].quat.z, s.rotKeys[2].quat.w};
  ExpectFloats(doc["rotKeys"][2]["quat"], quat, 4);
  EXPECT_EQ(Keys(doc["rotKeys"][2]), (std::set<std::string>{"time", "quat", "axis", "angle", "ctrlIn", "ctrlOut",
                                                             "tension", "continuity", "bias"}));
  // Ticks: the frames in the order given, each with the view and the matrices in node order.
  ActivateScene(&s);
  // The glow's keys lie at ticks 0 and 80, so these are the first key, halfway between the two,
  // before the first and past the last.
  const int32_t frames[] = {0, 40, -8, 200};
  ASSERT_EQ(doc["ticks"].size(), 4u);
  for (std::size_t t = 0; t < 4; ++t) {
    const json& tick = doc["ticks"][t];
    EXPECT_EQ(tick["tick"], frames[t]);
    Matrix view, m;
    // The view must be evaluated first, since EvalObject takes it as input for every object of the
    // same tick.
    EvalCamera(frames[t], view);
    ExpectFloats(tick["view"], view.m, 12);
    ASSERT_EQ(tick["objects"].size(), 2u);
    for (int32_t i = 0; i < 2; ++i) {
      EvalObject(frames[t], i, view, m);
      ExpectFloats(tick["objects"][static_cast<std::size_t>(i)], m.m, 12);
    }
  }
  // By hand: the identity view 10 ahead, and the plate (node order position 1) at held (1, 3, 2).
  EXPECT_EQ(doc["ticks"][0]["view"], (json{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 10}));
  // The nine rotation values come first, then the translation. File (1, 2, 3) is held with y and z
  // exchanged as (1, 3, 2), and the view adds 10 to z, giving 1, 3, 12.
  EXPECT_EQ(doc["ticks"][0]["objects"][1], (json{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 3, 12}));
  // dump() writes the warnings as JSON again, which puts a backslash before each quote inside
  // them; the searches below therefore look for the escaped form.
  std::string warnings = doc["warnings"].dump();
  EXPECT_NE(warnings.find("light \\\"Omni\\\" is not used"), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("camera \\\"Spare\\\" is not used"), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("chunk 0xB00A (keyframer header) is not read (1 time)"), std::string::npos) << warnings;
}

TEST_F(ZebpackScene, WithoutFramesGivesFrameZeroAndNamesAreEscaped) {
  TdsScene scene = SimpleScene();
  // A quote, a backslash, a control character and a byte above ASCII. Written raw, the last two
  // would already make json::parse throw.
  scene.objects[0].name = "a\"b\\c\x01\xE9";
  // The node has to follow the object's new name, as the two belong together by name.
  scene.nodes[0].name = scene.objects[0].name;
  const std::string path = Write("names.3ds", TdsWriteScene(scene));
  const testsupport::ProgramRun run = RunScene({path});
  ASSERT_EQ(run.status, 0) << run.err;
  const json doc = json::parse(run.out);
  ASSERT_EQ(doc["ticks"].size(), 1u);
  EXPECT_EQ(doc["ticks"][0]["tick"], 0);
  // The single byte 0xE9 comes back as the two UTF-8 bytes C3 A9.
  EXPECT_EQ(doc["objects"][0]["name"], "a\"b\\c\x01\xC3\xA9");  // the byte 0xE9 as Latin-1 é
}

// The contents of the built pack are not pinned to values here: both scene items must be read,
// hold at least one object and give a numeric view at each tick asked for.
TEST_F(ZebpackScene, DefaultPackScenesGoThrough) {
  const std::string pack = std::string(ZEB_BINARY_DIR) + "/" + kDataPackName;
  for (const char* item : {"4", "7"}) {
    const testsupport::ProgramRun run = RunScene({pack, "--item", item, "--at", "0,800"});
    ASSERT_EQ(run.status, 0) << item << ": " << run.err;
    const json doc = json::parse(run.out);
    EXPECT_GE(doc["objectCount"].get<int>(), 1) << item;
    EXPECT_EQ(doc["ticks"].size(), 2u);
    for (const json& tick : doc["ticks"])
      for (const json& v : tick["view"]) EXPECT_TRUE(v.is_number()) << item;
  }
}

TEST_F(ZebpackScene, RefusalsPassOnTheReadersMessage) {
  std::vector<TdsChunkAt> where;
  std::vector<uint8_t> bytes = TdsWriteScene(SimpleScene(), &where);
  const std::size_t faces = TdsFindChunk(where, tds::kFaceArray);
  // The chunk's 6-byte header and the 2-byte face count come before the first vertex number, hence
  // 8. This is the low byte of a little-endian 16-bit value that was 0, so it becomes 9.
  bytes[faces + 8] = 9;  // the plate's first face names vertex 9 of 4
  const std::string damaged = Write("damaged.3ds", bytes);
  // The same damage in item 7 of a pack: the offset is the pack's.
  std::vector<uint8_t> pack(static_cast<std::size_t>(kRingSceneFile.offset + kRingSceneFile.size), 0);
  // The scene must fit in the item's size, or this would write past the end of the vector.
  // Everything outside it stays zero.
  for (std::size_t i = 0; i < bytes.size(); ++i) pack[static_cast<std::size_t>(kRingSceneFile.offset) + i] = bytes[i];
  const std::string packPath = Write("pelsark.", pack);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{damaged}, 1,
       damaged + ": damaged scene at offset " + std::to_string(faces + 8) +
           " (face 0 names vertex 9 of a mesh of 4 vertices)\n"},
      {{packPath, "--item", "7"}, 1,
       packPath + ": damaged scene at offset " + std::to_string(kRingSceneFile.offset + faces + 8) +
           " (face 0 names vertex 9 of a mesh of 4 vertices)\n"},
      {{packPath, "--item", "3"}, 1, packPath + " has wrong header\n"},
      {{folder_ + "/none.3ds"}, 1, "couldn't open " + folder_ + "/none.3ds\n"},
      {{packPath, "--item", "12"}, 1, "zebpack: there is no item 12 (items are 1 to 11)\n"},
      {{packPath, "--item", "0"}, 2, ""},
      {{damaged, "--at", "1,,2"}, 2, ""},
      {{damaged, "--at", "99999999999"}, 2, ""},
      {{damaged, "--bogus"}, 2, ""},
      {{}, 2, ""},
  };
  // Status 1 goes with a file or item that cannot be used, and its message is compared whole.
  // Status 2 goes with a malformed command line, where the expected text is left empty. Item 12 is
  // of the first kind, item 0 of the second.
  for (const Case& c : cases) {
    const testsupport::ProgramRun run = RunScene(c.args);
    // The last argument labels a failure; back() must not be called on the empty list of the final
    // case.
    const std::string what = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(run.status, c.status) << what;
    EXPECT_EQ(run.out, "") << what;
    if (c.status == 1) {
      EXPECT_EQ(run.err, c.err) << what;
    } else {
      // For a malformed command line it is enough that the usage line appears somewhere in the
      // error output.
      EXPECT_NE(run.err.find("zebpack scene FILE"), std::string::npos) << what;
    }
  }
}

}  // namespace
