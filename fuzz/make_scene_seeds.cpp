// Writes the scene fuzzer's seed corpus into the folder named on the command line: small .3ds
// files written with the 3DS writer, plain and with other tools' quirks, and a few damaged.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tds/tds_writer.h"

#include "seed_file.h"

namespace {

// Three of a tetrahedron's four sides, moved along x by `at`. The group names faces 0 and 2 only,
// so face 1 has no material.
TdsObject Mesh(const std::string& name, float at) {
  TdsObject o;
  o.name = name;
  o.mesh.points = {{at, 0, 0}, {at + 1, 0, 0}, {at, 1, 0}, {at, 0, 1}};
  o.mesh.faces = {{0, 1, 2}, {0, 2, 3}, {1, 2, 3}};
  o.mesh.groups = {{"TEXTUR1", {0, 2}}};
  o.mesh.uv = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  return o;
}

// Three position keys, at frames 0, 20 and 50; just the middle one carries spline parameters, so
// keys with and without them stand side by side.
TdsNode Node(TdsNodeKind kind, const std::string& name, int16_t id) {
  TdsNode n;
  n.kind = kind;
  n.name = name;
  n.id = id;
  n.position = std::vector<TdsPosKey>{{0, {0, 0, 0}, {}}, {20, {5, 1, 2}, TdsTcb(0.2f, 0.3f, -0.4f)}, {50, {0, 9, 1}, {}}};
  return n;
}

// Node ids run 0 to 3 in list order. The camera has two nodes of the same name, one for itself and
// one for its target.
TdsScene Plain() {
  TdsScene s;
  s.materials = {{"TEXTUR1", "t.bmp"}};
  TdsObject cam;
  cam.kind = TdsObjectKind::Camera;
  cam.name = "Camera01";
  s.objects = {Mesh("box", 0), Mesh("7ring*", 5), cam};
  TdsNode box = Node(TdsNodeKind::Object, "box", 0);
  box.rotation = std::vector<TdsRotKey>{{0, 0, {0, 0, 1}, {}}, {30, 7.0f, {0, 1, 0}, TdsTcb(0, 0.5f, 0)}};
  TdsNode camera = Node(TdsNodeKind::Camera, "Camera01", 2);
  // Replaces the three keys that Node() gave, leaving the camera still at one place.
  camera.position = std::vector<TdsPosKey>{{0, {0, -50, 10}, {}}};
  camera.roll = std::vector<TdsScalarKey>{{0, 5, {}}, {40, -5, {}}};
  camera.fov = std::vector<TdsScalarKey>{{0, 45, {}}};
  s.nodes = {box, Node(TdsNodeKind::Object, "7ring*", 1), camera, Node(TdsNodeKind::Target, "Camera01", 3)};
  return s;
}

// Starts from Plain() and relies on its order: objects[0] and nodes[0] are both the box.
TdsScene Quirks() {
  TdsScene s = Plain();
  s.keyframerFirst = true;
  s.objects[0].mesh.smoothing = true;
  s.objects[0].mesh.matrixBeforePoints = true;
  TdsObject light;
  light.kind = TdsObjectKind::Light;
  light.name = "Omni01";
  s.objects.push_back(light);
  TdsNode lightNode = Node(TdsNodeKind::Light, "Omni01", 4);
  s.nodes.push_back(lightNode);
  s.nodes[0].extra = {{0xB014, std::vector<uint8_t>(24, 0)}};
  s.trailingBytes = 3;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_scene_seeds DIR\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<TdsChunkAt> where;
  std::vector<uint8_t> plain = TdsWriteScene(Plain(), &where);
  std::vector<uint8_t> badFace = plain;
  // Past the 6-byte chunk header and the 2-byte face count lies the first face's first vertex
  // number; 200 is far beyond the mesh's 4 points.
  badFace[TdsFindChunk(where, tds::kFaceArray) + 8] = 200;
  std::vector<uint8_t> shortChunk = plain;
  // The chunk's length field follows its 2-byte id. Four points make 6 + 2 + 4 x 12 = 56 bytes, so
  // changing the low byte to 3 claims less than the header itself takes.
  shortChunk[TdsFindChunk(where, tds::kPointArray) + 2] = 3;
  struct Seed {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Seed seeds[] = {
      {"plain", plain},
      {"quirks", TdsWriteScene(Quirks())},
      {"face-vertex-too-high", badFace},
      {"chunk-too-short", shortChunk},
      {"cut-short", std::vector<uint8_t>(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(plain.size() / 2))},
  };
  // The first failure ends the run, leaving the seeds already written in place.
  for (const Seed& s : seeds)
    if (!WriteSeedFile(dir + "/" + s.name + ".3ds", s.bytes)) {
      std::fprintf(stderr, "make_scene_seeds: cannot write %s/%s.3ds\n", dir.c_str(), s.name);
      return 1;
    }
  return 0;
}
