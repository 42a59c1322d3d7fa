/*
 * Builds zero-filled scenes whose parallel arrays share one record numbering, and resets the
 * global raster state around each test.
 */
#include "raster/raster_fixture.h"

#include "show/show.h"
#include "video/video.h"

Scene3D MakeScene(int32_t vertexCount, int32_t faceCount) {
  Scene3D scene;
  const auto vertices = static_cast<size_t>(kReservedRecords + vertexCount);
  const auto faces = static_cast<size_t>(kReservedRecords + faceCount);
  scene.vertices.assign(vertices, Point3{});
  scene.viewVertices.assign(vertices, Point3{});
  scene.projVertices.assign(vertices, ProjectedVertex{});
  scene.mapCoords.assign(vertices, MapCoord{});
  scene.faces.assign(faces, Face{});
  scene.faceCodes.assign(faces, 0);
  // Keys in sortBufC are indexed by global face number, which starts at kReservedRecords, so these
  // need the reserved entries too.
  scene.sortBufA.assign(faces, 0);
  scene.sortBufB.assign(faces, 0);
  scene.sortBufC.assign(faces, 0);
  return scene;
}

// The index is absolute and unchecked: the first vertex after the reserved ones is
// kReservedRecords, not 0.
void PlaceVertex(Scene3D& scene, int32_t record, Point3 camera, float u, float v) {
  scene.viewVertices[static_cast<size_t>(record)] = camera;
  scene.mapCoords[static_cast<size_t>(record)] = MapCoord{u, v, 0.0f};
}

void RasterTest::SetUp() {
  ResetRaster();
  ResetScene3D();
  ResetVideo();
}

// Runs before the fixture's members are destroyed, so a scene held by the test still exists here.
void RasterTest::TearDown() {
  ResetScene3D();
  ResetRaster();
}
