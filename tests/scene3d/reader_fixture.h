#pragma once
// Scene files for the reader's tests, written with the 3DS writer, and a reading of them with a
// fresh carry.
#include <cstdint>
#include <string>
#include <vector>

#include "scene3d/reader.h"
#include "tds/tds_writer.h"

namespace readerfixture {

// Two meshes and one camera:
// - "box": points (1,2,3) (4,5,6) (7,8,9) (10,11,12), faces {0,1,2} {0,2,3}, face 1 in material
//   "TEXTUR3", mapping (i/4, 1 - i/8), identity mesh matrix; node id 0, a position key at the
//   origin, a rotation key of 0 about z.
// - "7ball*": points (0,0,0) (1,0,0) (0,1,0), face {0,1,2} in "TEXTUR1"; node id 1, a position
//   key at (10, 20, 30), no rotation track.
// - "Camera01": camera node (id 2) at (0, -100, 0) with a roll of 5 and a field-of-view track,
//   target node (id 3) at the origin.
TdsScene BaseScene();

TdsObject MeshObject(const std::string& name, std::vector<TdsVec3> points, std::vector<TdsFace> faces);
TdsObject CameraObject(const std::string& name);
TdsNode ObjectNode(const std::string& name, int16_t id, std::vector<TdsPosKey> position);

struct Reading {
  SceneReadReport report;
  Scene3D scene;
  SceneReaderCarry carry;
};
// Reads `bytes` as "scene.3ds" from offset 0, with a fresh carry and warnings.
Reading Read(const std::vector<uint8_t>& bytes);

void PutU16At(std::vector<uint8_t>& bytes, std::size_t at, uint16_t v);
void PutU32At(std::vector<uint8_t>& bytes, std::size_t at, uint32_t v);

}  // namespace readerfixture
