// libFuzzer target: the 3DS reader's checking core on arbitrary bytes. Whatever the bytes, it
// either refuses them or gives a scene whose references all stay inside its arrays, whose lists
// and face codes are in range, and whose camera and objects evaluate at any frame.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "scene3d/eval.h"
#include "scene3d/reader.h"
#include "scene3d/scene.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Inside(int64_t first, int64_t count, std::size_t size) {
  return first >= 0 && count >= 0 && first + count <= static_cast<int64_t>(size);
}

// A record offset (number x 12) of a per-vertex or per-face array of `records` entries.
bool RecordAt(int32_t offset, std::size_t records) {
  return offset >= 0 && offset % kRecordBytes == 0 && static_cast<std::size_t>(offset / kRecordBytes) < records;
}

void CheckObject(const Scene3D& s, const SceneObject& o) {
  const std::size_t vertices = s.vertices.size(), faces = s.faces.size();
  Check(s.viewVertices.size() == vertices && s.projVertices.size() == vertices && s.mapCoords.size() == vertices);
  Check(s.faceCodes.size() == faces && s.sortBufA.size() == faces && s.sortBufC.size() == faces);
  Check(o.vertexCount == 0 || (RecordAt(o.vertexOffset, vertices) && o.vertexOffset / kRecordBytes >= kReservedRecords &&
                               Inside(o.vertexOffset / kRecordBytes, o.vertexCount, vertices)));
  Check(o.faceCount == 0 || (RecordAt(o.faceOffset, faces) && o.faceOffset / kRecordBytes >= kReservedRecords &&
                             Inside(o.faceOffset / kRecordBytes, o.faceCount, faces)));
  for (int32_t i = 0; i < o.faceCount; ++i) {
    const Face& f = s.faces[static_cast<std::size_t>(o.faceOffset / kRecordBytes + i)];
    // Every face names a vertex of its own object.
    for (int32_t v : {f.a, f.b, f.c})
      Check(RecordAt(v, vertices) && v >= o.vertexOffset && v < o.vertexOffset + o.vertexCount * kRecordBytes);
  }
  Check(o.posKeyCount == 0 || Inside(o.posKeyFirst, o.posKeyCount, s.posKeys.size()));
  Check(o.rotKeyCount == 0 || Inside(o.rotKeyFirst, o.rotKeyCount, s.rotKeys.size()));
  Check(o.textureNumber >= 0 && o.textureNumber <= 9);
  Check(o.name[kSceneNameChars - 1] == '\0');
}

void CheckScene(Scene3D& s) {
  const auto n = static_cast<std::size_t>(s.objectCount);
  Check(s.objects.size() == n && s.nodeOrder.size() == n && !s.cameras.empty());
  for (const SceneObject& o : s.objects) CheckObject(s, o);
  for (const SceneCamera& c : s.cameras) {
    Check(c.posKeyCount == 0 || Inside(c.posKeyFirst, c.posKeyCount, s.posKeys.size()));
    Check(c.targetKeyCount == 0 || Inside(c.targetKeyFirst, c.targetKeyCount, s.posKeys.size()));
    Check(c.rollKeyCount == 0 || Inside(c.rollKeyFirst, c.rollKeyCount, s.posKeys.size()));
  }
  for (int32_t i : s.nodeOrder) Check(i >= 0 && static_cast<std::size_t>(i) < n);
  Check(s.numberedCount >= 0 && s.sortedCount >= 0 && static_cast<std::size_t>(s.numberedCount + s.sortedCount) <= n);
  for (int32_t k = 0; k < s.numberedCount; ++k) {
    const int32_t d = s.objects[static_cast<std::size_t>(s.numberedList[static_cast<std::size_t>(k)])].drawNumber;
    Check(d >= 0 && d <= 49);
  }
  for (FaceCode code : s.faceCodes) Check(code >= 0 && code <= kFaceMarked + 9);
  ActivateScene(&s);
  Matrix view, m;
  for (int32_t frame : {-100, 0, 77, 4000, 600000}) {
    EvalCamera(frame, view);
    for (int32_t i = 0; i < s.objectCount; ++i) EvalObject(frame, i, view, m);
  }
  ResetScene3D();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Each input starts from the carry of a fresh run, so a crash reproduces from its input alone.
  SceneReaderCarry carry;
  Scene3D scene;
  const SceneReadReport report = ReadSceneImage(data, size, "fuzz.3ds", 0, carry, scene, true);
  if (!report.error.empty()) return 0;
  Check(report.posKeysUsed >= 0 && static_cast<std::size_t>(report.posKeysUsed) <= scene.posKeys.size());
  Check(report.rotKeysUsed >= 0 && static_cast<std::size_t>(report.rotKeysUsed) <= scene.rotKeys.size());
  CheckScene(scene);
  return 0;
}
