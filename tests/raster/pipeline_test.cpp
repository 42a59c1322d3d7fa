// The frame pipeline on hand-made scenes seen through a camera at the origin looking along +z
// (so object space is camera space): every object transformed, numbered objects drawn whole in
// list order under all sorted faces, sorted faces far to near with equal keys earlier on top,
// additive drawing for marked objects, the page of each object or face, pages outside the pool.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "raster/raster_fixture.h"
#include "show/show.h"
#include "video/video.h"

namespace {

// Solid pages, one channel each, so that additive sums show which pages met.
constexpr Rgb555 kPageColour[3] = {MakeRgb555(10, 0, 0), MakeRgb555(0, 10, 0), MakeRgb555(0, 0, 10)};

// A camera-facing rectangle covering screen columns x0..x1 and rows y0..y1 (roughly: the
// fillers' edge rules decide the border pixels) at depth z: two triangles.
struct Quad {
  const char* name;
  int32_t drawNumber;  // -1: depth-sorted
  int32_t page;        // face codes' page (sorted) or textureNumber (numbered)
  bool marked;
  float x0, y0, x1, y1, z;
  int32_t facePage = -1;  // the faces' codes when they differ from `page`
};

class PipelineTest : public RasterTest {
 protected:
  void SetUp() override {
    RasterTest::SetUp();
    pool_.assign(3 * kTexturePageBytes / sizeof(Rgb555), 0);
    for (size_t i = 0; i < pool_.size(); ++i) pool_[i] = kPageColour[i / (kTexturePageBytes / 2)];
    TexturePool = ActivePage = pool_.data();
    SceneFrame = 0;
  }
  void TearDown() override {
    TexturePool = ActivePage = nullptr;
    RasterTest::TearDown();
  }

  // The scene of these quads, in object order, with its draw lists as the reader builds them.
  void Build(const std::vector<Quad>& quads) {
    const auto n = static_cast<int32_t>(quads.size());
    scene_ = MakeScene(4 * n, 2 * n);
    scene_.objectCount = n;
    scene_.objects.assign(static_cast<size_t>(n), SceneObject{});
    scene_.nodeOrder.clear();
    scene_.numberedList.clear();
    scene_.sortedList.clear();
    for (int32_t k = 0; k < n; ++k) AddQuad(k, quads[static_cast<size_t>(k)]);
    for (int32_t number = 0; number < 50; ++number) {
      for (int32_t k = 0; k < n; ++k) {
        if (quads[static_cast<size_t>(k)].drawNumber == number) scene_.numberedList.push_back(k);
      }
    }
    for (int32_t k = 0; k < n; ++k) {
      if (quads[static_cast<size_t>(k)].drawNumber < 0) scene_.sortedList.push_back(k);
    }
    scene_.numberedCount = static_cast<int32_t>(scene_.numberedList.size());
    scene_.sortedCount = static_cast<int32_t>(scene_.sortedList.size());
    // The camera: at the origin (no position keys), its target straight ahead, no roll.
    PosKey target{};
    target.value = {0, 0, 10};
    scene_.posKeys = {target};
    SceneCamera camera{};
    camera.targetKeyCount = 1;
    scene_.cameras = {camera};
    ActivateScene(&scene_);
  }

  void AddQuad(int32_t k, const Quad& q) {
    SceneObject& o = scene_.objects[static_cast<size_t>(k)];
    std::strncpy(o.name, q.name, sizeof o.name - 1);
    o.vertexCount = 4;
    o.faceCount = 2;
    o.vertexOffset = Rec(kReservedRecords + 4 * k);
    o.faceOffset = Rec(kReservedRecords + 2 * k);
    o.drawNumber = q.drawNumber;
    o.markFlag = q.marked ? kFaceMarked : 0;
    o.textureNumber = q.page;
    scene_.nodeOrder.push_back(k);
    // Object space is camera space here: x = X * 206 / z + 160, y = 100 - 0.84 * Y * 206 / z.
    const float s = q.z / 206.0f;
    const float left = (q.x0 - 160.0f) * s, right = (q.x1 - 160.0f) * s;
    const float top = (100.0f - q.y0) / 0.84f * s, bottom = (100.0f - q.y1) / 0.84f * s;
    const int32_t v = kReservedRecords + 4 * k;
    const Point3 corners[4] = {{left, bottom, q.z}, {right, bottom, q.z}, {right, top, q.z}, {left, top, q.z}};
    for (int c = 0; c < 4; ++c) scene_.vertices[static_cast<size_t>(v + c)] = corners[c];
    const int32_t f = kReservedRecords + 2 * k;
    // Counter-clockwise with y up: facing the camera.
    scene_.faces[static_cast<size_t>(f)] = {Rec(v), Rec(v + 1), Rec(v + 2)};
    scene_.faces[static_cast<size_t>(f + 1)] = {Rec(v), Rec(v + 2), Rec(v + 3)};
    const int32_t code = (q.facePage >= 0 ? q.facePage : q.page) | (q.marked ? kFaceMarked : 0);
    scene_.faceCodes[static_cast<size_t>(f)] = scene_.faceCodes[static_cast<size_t>(f + 1)] = code;
  }

  static Rgb555 Pixel(int x, int y) { return FrameBuffer[y * kFrameWidth + x]; }

  std::vector<Rgb555> pool_;
  Scene3D scene_;
};

struct Probe {
  int x, y;
  Rgb555 expected;
  const char* what;
};

void ExpectPixels(const std::vector<Probe>& probes) {
  for (const Probe& p : probes) {
    EXPECT_EQ(FrameBuffer[p.y * kFrameWidth + p.x], p.expected) << p.what << " at " << p.x << "," << p.y;
  }
}

constexpr Rgb555 kRed = kPageColour[0], kGreen = kPageColour[1], kBlue = kPageColour[2];

TEST_F(PipelineTest, NumberedObjectsInListOrderUnderEverySortedFace) {
  Build({
      {"sorted far", -1, 2, false, 140, 80, 180, 120, 900},  // farthest of all, yet on top
      {"2farther", 2, 1, false, 100, 50, 220, 150, 300},  // drawn after "1nearer" all the same
      {"1nearer", 1, 0, false, 60, 30, 260, 170, 250},
      {"55help", 55, 1, false, 0, 0, 320, 200, 206},         // transformed, never drawn
  });
  scene_.numberedList = {2, 1};  // as the reader lists them: ascending draw number
  RenderScene3D();
  ExpectPixels({{160, 100, kBlue, "sorted face over both numbered objects"},
                {110, 60, kGreen, "second numbered object over the first"},
                {70, 40, kRed, "first numbered object alone"},
                {10, 10, 0, "object 55 not drawn"}});
  // Every object's vertices were carried into camera space, the unnumbered 55 included.
  EXPECT_EQ(scene_.viewVertices[kReservedRecords + 12].z, 206.0f);
  EXPECT_EQ(ActivePage, TexturePool + 2 * kTexturePageBytes / 2);  // the page of the last face
}

TEST_F(PipelineTest, SortedFacesFarToNearAndEqualKeysEarlierOnTop) {
  Build({
      {"middle", -1, 1, false, 100, 50, 200, 150, 400},
      {"near", -1, 0, false, 150, 90, 250, 190, 300},
      {"far", -1, 2, false, 50, 10, 170, 120, 500},
      {"tie first", -1, 1, false, 10, 150, 60, 195, 600},
      {"tie second", -1, 2, false, 30, 160, 90, 199, 600},
  });
  RenderScene3D();
  ExpectPixels({{160, 100, kRed, "near over middle and far"},
                {120, 70, kGreen, "middle over far"},
                {60, 20, kBlue, "far alone"},
                {40, 175, kGreen, "of equal keys the earlier appended on top"},
                {80, 175, kBlue, "later tie where it is alone"}});
}

TEST_F(PipelineTest, MarkedObjectsAddAndPagesFollowTheRules) {
  Build({
      {"1base", 1, 0, false, 20, 20, 300, 180, 300},
      // Marked numbered object: additive, all faces on its textureNumber whatever their codes.
      {"2glow*", 2, 1, true, 40, 30, 120, 90, 250, 2},
      // Marked sorted object: additive through its face codes' bit 8.
      {"glow*", -1, 2, true, 180, 30, 260, 90, 200},
      // A sorted face of page 7, beyond the pool, over black: drawn from page 0.
      {"outside", -1, 7, false, 140, 183, 200, 199, 150},
      // A numbered object of page 12 (0x10C: the low byte counts): page 0 too.
      {"3over", 3, 0x10C, false, 302, 100, 318, 150, 400},
  });
  RenderScene3D();
  ExpectPixels({{80, 60, MakeRgb555(10, 10, 0), "numbered additive object on its textureNumber page"},
                {220, 60, MakeRgb555(10, 0, 10), "sorted additive face on its code's page"},
                {170, 190, kRed, "page 7 drawn from page 0"},
                {310, 125, kRed, "page 12 drawn from page 0"},
                {100, 150, kRed, "base alone"}});
}

TEST_F(PipelineTest, FramesWithoutSortedFaces) {
  // All numbered: no sort at all, the count of the last sort left alone.
  Build({{"1a", 1, 0, false, 10, 10, 100, 100, 300}, {"2b", 2, 1, false, 50, 50, 150, 150, 200}});
  sortCount = 77;
  RenderScene3D();
  EXPECT_EQ(sortCount, 77);
  ExpectPixels({{20, 20, kRed, "first"}, {120, 120, kGreen, "second"}, {75, 75, kGreen, "second over first"}});
  // Sorted objects without faces: only the numbered object is drawn.
  std::memset(FrameBuffer, 0, kFrameBytes);
  Build({{"1a", 1, 0, false, 10, 10, 100, 100, 300}, {"empty", -1, 2, false, 0, 0, 320, 200, 206}});
  scene_.objects[1].faceCount = 0;
  RenderScene3D();
  EXPECT_EQ(sortCount, 0);
  ExpectPixels({{20, 20, kRed, "numbered object"}, {200, 150, 0, "nothing else"}});
}

TEST_F(PipelineTest, FrameIsNotCleared) {
  Build({{"box", -1, 1, false, 100, 50, 200, 150, 300}});
  for (int i = 0; i < kFramePixels; ++i) FrameBuffer[i] = MakeRgb555(1, 2, 3);
  RenderScene3D();
  ExpectPixels({{10, 10, MakeRgb555(1, 2, 3), "what was drawn before"}, {150, 100, kGreen, "the box"}});
}

}  // namespace
