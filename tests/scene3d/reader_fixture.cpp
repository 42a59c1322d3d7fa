/*
 * Builds the scene records the reader tests share, and reads finished bytes back. BaseScene puts
 * its meshes, camera and nodes together from the object and node makers and returns them by value,
 * so a test can alter its copy freely. The test then writes that copy with the 3DS writer and
 * passes the bytes to Read, or first damages chosen bytes with the two Put helpers.
 */
#include "scene3d/reader_fixture.h"

#include "scene3d/scene.h"

namespace readerfixture {

TdsObject MeshObject(const std::string& name, std::vector<TdsVec3> points, std::vector<TdsFace> faces) {
  TdsObject o;
  o.name = name;
  o.mesh.points = std::move(points);
  o.mesh.faces = std::move(faces);
  return o;
}

TdsObject CameraObject(const std::string& name) {
  TdsObject o;
  o.kind = TdsObjectKind::Camera;
  o.name = name;
  return o;
}

TdsNode ObjectNode(const std::string& name, int16_t id, std::vector<TdsPosKey> position) {
  TdsNode n;
  n.name = name;
  n.id = id;
  n.position = std::move(position);
  return n;
}

TdsScene BaseScene() {
  TdsScene s;
  s.materials = {{"TEXTUR3", "ring.bmp"}, {"TEXTUR1", "closing.bmp"}};
  TdsObject box = MeshObject("box", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}, {{0, 1, 2}, {0, 2, 3}});
  box.mesh.groups = {{"TEXTUR3", {1}}};
  // One pair for each of the four points; the fractions are exact in binary, so point 1 gets
  // exactly (0.25, 0.875).
  for (int i = 0; i < 4; ++i) box.mesh.uv.push_back({i / 4.0f, 1.0f - i / 8.0f});
  TdsObject ball = MeshObject("7ball*", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  ball.mesh.groups = {{"TEXTUR1", {0}}};
  s.objects = {box, ball, CameraObject("Camera01")};

  TdsNode boxNode = ObjectNode("box", 0, {{0, {0, 0, 0}, {}}});
  boxNode.rotation = std::vector<TdsRotKey>{{0, 0.0f, {0, 0, 1}, {}}};
  TdsNode ballNode = ObjectNode("7ball*", 1, {{0, {10, 20, 30}, {}}});
  TdsNode camera = ObjectNode("Camera01", 2, {{0, {0, -100, 0}, {}}});
  camera.kind = TdsNodeKind::Camera;
  camera.roll = std::vector<TdsScalarKey>{{0, 5.0f, {}}};
  camera.fov = std::vector<TdsScalarKey>{{0, 45.0f, {}}};
  TdsNode target = ObjectNode("Camera01", 3, {{0, {0, 0, 0}, {}}});
  target.kind = TdsNodeKind::Target;
  s.nodes = {boxNode, ballNode, camera, target};
  return s;
}

Reading Read(const std::vector<uint8_t>& bytes) {
  Reading r;
  r.report = ReadSceneImage(bytes.data(), bytes.size(), "scene.3ds", 0, r.carry, r.scene, true);
  return r;
}

void PutU16At(std::vector<uint8_t>& bytes, std::size_t at, uint16_t v) {
  // Low byte first, as 3DS files hold numbers: 300 (0x012C) is stored as 2C 01. at() throws if the
  // offset lies outside the vector.
  bytes.at(at) = static_cast<uint8_t>(v & 255);
  bytes.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

void PutU32At(std::vector<uint8_t>& bytes, std::size_t at, uint32_t v) {
  PutU16At(bytes, at, static_cast<uint16_t>(v & 0xFFFF));
  PutU16At(bytes, at + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace readerfixture
