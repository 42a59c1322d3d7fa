// One 3D frame of the active scene: the camera and every object evaluated and transformed, the
// numbered objects drawn whole in their order, then the faces of all others depth-sorted and
// painted far to near.
#include "raster/raster.h"
#include "raster/raster_internal.h"
#include "scene3d/eval.h"
#include "show/show.h"

Matrix ViewMatrix = {};
Matrix ObjectMatrix = {};

namespace {

constexpr int32_t kPoolPages = 3;

// The page a texture number names; the pool holds pages 0 to 2, and any other number draws
// from page 0.
void SelectPage(int32_t textureNumber) {
  int32_t page = textureNumber & 255;
  if (page >= kPoolPages) page = 0;
  constexpr size_t kPageTexels = kTexturePageBytes / sizeof(Rgb555);
  if (TexturePool != nullptr) ActivePage = TexturePool + static_cast<size_t>(page) * kPageTexels;
}

void DrawFace(const Face& face, bool additive) {
  if (additive) {
    DrawFaceAdditive(face);
  } else {
    DrawFaceOpaque(face);
  }
}

void TransformObjects(Scene3D& scene) {
  for (int32_t i = 0; i < scene.objectCount; ++i) {
    EvalObject(SceneFrame, i, ViewMatrix, ObjectMatrix);
    const SceneObject& o = scene.objects[scene.nodeOrder[i]];
    TransformVertices(ObjectMatrix, scene.vertices.data(), scene.viewVertices.data(), scene.projVertices.data(),
                      o.vertexOffset, o.vertexCount);
  }
}

void DrawNumberedObjects(const Scene3D& scene) {
  for (int32_t k = 0; k < scene.numberedCount; ++k) {
    const SceneObject& o = scene.objects[scene.numberedList[k]];
    SelectPage(o.textureNumber);
    const Face* faces = scene.faces.data() + o.faceOffset / kRecordBytes;
    for (int32_t j = 0; j < o.faceCount; ++j) DrawFace(faces[j], o.markFlag != 0);
  }
}

void DrawSortedFaces(const Scene3D& scene) {
  sortCount = 0;
  for (int32_t k = 0; k < scene.sortedCount; ++k) AppendFaces(scene.objects[scene.sortedList[k]]);
  if (sortCount == 0) return;
  SortFaces();
  // Far to near: the largest key first; of equal keys the one appended earlier ends on top.
  for (int32_t i = sortCount - 1; i >= 0; --i) {
    const uint32_t f = scene.sortBufA[i];
    const FaceCode code = scene.faceCodes[f];
    SelectPage(code);
    DrawFace(scene.faces[f], (code & kFaceMarked) != 0);
  }
}

}  // namespace

void DrawFaceOpaque(const Face& face) { DrawFaceWith(face, FillTriangleOpaque); }
void DrawFaceAdditive(const Face& face) { DrawFaceWith(face, FillTriangleAdditive); }

void RenderScene3D() {
  if (ActiveScene == nullptr) return;
  Scene3D& scene = *ActiveScene;
  EvalCamera(SceneFrame, ViewMatrix);
  TransformObjects(scene);
  DrawNumberedObjects(scene);
  if (scene.sortedCount == 0) return;
  DrawSortedFaces(scene);
}
