#pragma once
// Small hand-made scenes for the geometry tests: the reserved records, one per-vertex and
// per-face array entry for each vertex and face asked for, and the scene's default constants;
// and a test base that starts and ends every test with the rasteriser and scene model reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raster/raster.h"
#include "scene3d/scene.h"

// Byte offset of record `record` of a per-vertex or per-face array.
constexpr int32_t Rec(int32_t record) { return record * kRecordBytes; }

// Room for `vertexCount` vertices and `faceCount` faces after the reserved records, no objects.
Scene3D MakeScene(int32_t vertexCount, int32_t faceCount);

// Record `record` of viewVertices and mapCoords.
void PlaceVertex(Scene3D& scene, int32_t record, Point3 camera, float u = 0.0f, float v = 0.0f);

class RasterTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};
