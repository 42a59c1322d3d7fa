// The two default 3D scenes as the build packs them: what the show needs of them (an animated
// camera, numbered, sorted and additive objects on the texture page their scene loads into), and
// a camera that keeps every drawn object in view and wholly beyond the near plane for the whole
// length of its scene, checked by projecting each object's bounding box as the rasteriser does
// and each of its vertices into camera space.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "resources/pack.h"
#include "scene3d/eval.h"
#include "scene3d/reader.h"
#include "scene3d/tracks.h"

namespace {

struct DefaultScene {
  const char* name;
  PackItem item;
  float projScale;    // as the scene's set-up leaves it
  int32_t length;     // ticks the show draws it for, about
  const char* centrepiece;
};

const DefaultScene kScenes[] = {
    {"ring", kRingSceneFile, 206.0f, 1850, "knot"},
    {"closing", kClosingSceneFile, 128.0f, 1200 + 40, "knot"},
};

std::string PackPath() { return std::string(ZEB_BINARY_DIR) + "/pelsark."; }

class DefaultScenes : public ::testing::TestWithParam<DefaultScene> {
 protected:
  void SetUp() override {
    ResetScene3D();
    ASSERT_TRUE(std::filesystem::exists(PackPath())) << "the build's pack " << PackPath() << " is missing";
    SceneReaderCarry carry;
    const SceneReadReport report =
        ReadSceneFile(PackPath().c_str(), GetParam().item.offset, GetParam().item.size, carry, scene_);
    ASSERT_EQ(report.error, "");
    scene_.projScale = GetParam().projScale;
    scene_.nearScale = scene_.projScale / scene_.nearZ;
    ActivateScene(&scene_);
  }
  void TearDown() override { ResetScene3D(); }

  Scene3D scene_;
};

int32_t LastKeyTime(const Scene3D& s, int32_t count, int32_t first) {
  return count > 0 ? s.posKeys[static_cast<size_t>(first + count - 1)].time : -1;
}

bool UsesSplineParameters(const Scene3D& s) {
  bool pos = false, rot = false;
  for (const SceneObject& o : s.objects) {
    for (int32_t k = 0; k < o.posKeyCount; ++k) {
      const PosKey& key = s.posKeys[static_cast<size_t>(o.posKeyFirst + k)];
      pos = pos || key.tension != 0 || key.continuity != 0 || key.bias != 0;
    }
    for (int32_t k = 0; k < o.rotKeyCount; ++k) {
      const RotKey& key = s.rotKeys[static_cast<size_t>(o.rotKeyFirst + k)];
      rot = rot || key.tension != 0 || key.continuity != 0 || key.bias != 0;
    }
  }
  return pos && rot;
}

TEST_P(DefaultScenes, HoldWhatTheShowDraws) {
  const Scene3D& s = scene_;
  const SceneCamera& cam = s.cameras.front();
  // An animated camera whose tracks last the whole scene.
  EXPECT_GT(cam.posKeyCount, 2);
  EXPECT_GT(cam.targetKeyCount, 1);
  EXPECT_GT(cam.rollKeyCount, 1);
  for (const int32_t last : {LastKeyTime(s, cam.posKeyCount, cam.posKeyFirst),
                             LastKeyTime(s, cam.targetKeyCount, cam.targetKeyFirst),
                             LastKeyTime(s, cam.rollKeyCount, cam.rollKeyFirst)})
    EXPECT_GE(last, GetParam().length);
  EXPECT_GE(s.numberedCount, 1);
  EXPECT_GE(s.sortedCount, 3);
  const int additive = static_cast<int>(std::count_if(s.objects.begin(), s.objects.end(),
                                                      [](const SceneObject& o) { return o.markFlag == kFaceMarked; }));
  EXPECT_GE(additive, 1);
  EXPECT_TRUE(UsesSplineParameters(s));
  const char* centrepiece = GetParam().centrepiece;
  EXPECT_TRUE(std::any_of(s.objects.begin(), s.objects.end(),
                          [centrepiece](const SceneObject& o) { return std::strcmp(o.name, centrepiece) == 0; }));
  // Every face on page 0: the page its texture is loaded into, the ring texture at start-up and
  // the closing texture where the ring scene's last face left the active page.
  for (const SceneObject& o : s.objects) {
    EXPECT_EQ(o.textureNumber, 0) << o.name;
    EXPECT_GT(o.faceCount, 0) << o.name;
    EXPECT_GT(o.posKeyCount, 0) << o.name;
    EXPECT_GT(o.rotKeyCount, 0) << o.name;
    for (int32_t f = 0; f < o.faceCount; ++f)
      EXPECT_EQ(s.faceCodes[static_cast<size_t>(o.faceOffset / kRecordBytes + f)] & 0xFF, 0) << o.name;
  }
}

struct Box {
  Point3 lo, hi;
};

Box ObjectBox(const Scene3D& s, const SceneObject& o) {
  Box b{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
  for (int32_t v = 0; v < o.vertexCount; ++v) {
    const Point3& p = s.vertices[static_cast<size_t>(o.vertexOffset / kRecordBytes + v)];
    b.lo = {std::min(b.lo.x, p.x), std::min(b.lo.y, p.y), std::min(b.lo.z, p.z)};
    b.hi = {std::max(b.hi.x, p.x), std::max(b.hi.y, p.y), std::max(b.hi.z, p.z)};
  }
  return b;
}

Point3 ToCamera(const Matrix& m, double x, double y, double z) {
  return {static_cast<float>(m.m[0] * x + m.m[1] * y + m.m[2] * z + m.m[9]),
          static_cast<float>(m.m[3] * x + m.m[4] * y + m.m[5] * z + m.m[10]),
          static_cast<float>(m.m[6] * x + m.m[7] * y + m.m[8] * z + m.m[11])};
}

// Every vertex beyond the near plane, so no face of the object is cut by it (the object cannot
// reach round the camera either: its faces are spanned by its vertices).
bool BeyondNearPlane(const Scene3D& s, const SceneObject& o, const Matrix& m) {
  for (int32_t v = 0; v < o.vertexCount; ++v) {
    const Point3& p = s.vertices[static_cast<size_t>(o.vertexOffset / kRecordBytes + v)];
    if (ToCamera(m, p.x, p.y, p.z).z <= s.nearZ) return false;
  }
  return true;
}

// Where the object's box lands on screen, by the rasteriser's projection (x P / z + 160,
// y P yScale / z + 100), from its corners beyond the near plane.
struct ScreenBox {
  double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
};

ScreenBox Project(const Scene3D& s, const Box& b, const Matrix& m) {
  ScreenBox r;
  for (int corner = 0; corner < 8; ++corner) {
    const Point3 c = ToCamera(m, corner & 1 ? b.hi.x : b.lo.x, corner & 2 ? b.hi.y : b.lo.y, corner & 4 ? b.hi.z : b.lo.z);
    if (c.z <= s.nearZ) continue;
    const double sx = c.x * s.projScale / c.z + 160, sy = c.y * s.projScale * s.yScale / c.z + 100;
    r.x0 = std::min(r.x0, sx);
    r.x1 = std::max(r.x1, sx);
    r.y0 = std::min(r.y0, sy);
    r.y1 = std::max(r.y1, sy);
  }
  return r;
}

TEST_P(DefaultScenes, CameraKeepsEveryObjectInViewAndBeyondTheNearPlane) {
  const Scene3D& s = scene_;
  int failures = 0;
  for (int32_t tick = 0; tick <= GetParam().length && failures < 10; tick += 5) {
    Matrix view{}, m{};
    EvalCamera(tick, view);
    for (int32_t i = 0; i < s.objectCount; ++i) {
      const SceneObject& o = s.objects[static_cast<size_t>(s.nodeOrder[static_cast<size_t>(i)])];
      if (o.drawNumber >= 50) continue;
      EvalObject(tick, i, view, m);
      const bool beyond = BeyondNearPlane(s, o, m);
      const ScreenBox r = Project(s, ObjectBox(s, o), m);
      const bool seen = r.x1 >= 0 && r.x0 < 320 && r.y1 >= 0 && r.y0 < 200;
      if (!beyond || !seen) {
        ADD_FAILURE() << o.name << " at tick " << tick << (beyond ? " is out of view" : " reaches the near plane");
        ++failures;
      }
      // The centrepiece stays near the middle of the picture, neither a speck nor filling it.
      if (std::strcmp(o.name, GetParam().centrepiece) == 0) {
        const double cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2, h = r.y1 - r.y0;
        if (cx < 80 || cx > 240 || cy < 40 || cy > 160 || h < 25 || h > 190) {
          ADD_FAILURE() << o.name << " centred at (" << cx << ", " << cy << "), " << h << " high, at tick " << tick;
          ++failures;
        }
      }
    }
  }
}

std::string SceneName(const ::testing::TestParamInfo<DefaultScene>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Pack, DefaultScenes, ::testing::ValuesIn(kScenes), SceneName);

}  // namespace
