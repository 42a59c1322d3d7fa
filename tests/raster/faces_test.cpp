// Face set-up up to the filler: the back-face threshold, the three near-plane cases with the
// clip scratch records they write, and faces reaching far outside the 16.16 range, which must
// reach the filler only with positions it can work with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "raster/raster_fixture.h"
#include "raster/raster_internal.h"
#include "show/show.h"
#include "video/video.h"

namespace {

// What one filler call was given: the face and, as they were at the call, the three projected
// and mapping records it selects.
struct FillCall {
  Face face;
  ProjectedVertex proj[3];
  MapCoord map[3];
};

std::vector<FillCall> calls;

void RecordFill(const Face& face) {
  FillCall call{face, {}, {}};
  const int32_t offsets[3] = {face.a, face.b, face.c};
  for (int k = 0; k < 3; ++k) {
    call.proj[k] = ActiveScene->projVertices[static_cast<size_t>(offsets[k] / kRecordBytes)];
    call.map[k] = ActiveScene->mapCoords[static_cast<size_t>(offsets[k] / kRecordBytes)];
  }
  calls.push_back(call);
}

bool SameFace(const Face& a, const Face& b) { return a.a == b.a && a.b == b.b && a.c == b.c; }

// 16.16 of a screen position computed here from its definition.
int32_t Fixed(double pixels) { return static_cast<int32_t>(std::nearbyint(pixels * 65536.0)); }

class FaceTest : public RasterTest {
 protected:
  void SetUp() override {
    RasterTest::SetUp();
    calls.clear();
    scene_ = MakeScene(3, 1);
    ActivateScene(&scene_);
  }

  // Vertices 4, 5, 6 at a, b, c in camera space with texture coordinates, projected as
  // TransformVertices would; the face is record 4.
  const Face& Place(Point3 a, Point3 b, Point3 c) {
    const Point3 points[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
      const int32_t r = kReservedRecords + k;
      scene_.vertices[static_cast<size_t>(r)] = points[k];
      PlaceVertex(scene_, r, points[k], 1000.0f * static_cast<float>(k + 1), -500.0f * static_cast<float>(k));
    }
    const Matrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    TransformVertices(identity, scene_.vertices.data(), scene_.viewVertices.data(), scene_.projVertices.data(),
                      Rec(kReservedRecords), 3);
    Face& face = scene_.faces[kReservedRecords];
    face = {Rec(4), Rec(5), Rec(6)};
    return face;
  }

  // The cut vertex of the edge from record s to record e, from the definition.
  void ExpectCut(const ProjectedVertex& p, const MapCoord& m, int32_t s, int32_t e) const {
    const Point3& sv = scene_.viewVertices[static_cast<size_t>(s)];
    const Point3& ev = scene_.viewVertices[static_cast<size_t>(e)];
    const MapCoord& sm = scene_.mapCoords[static_cast<size_t>(s)];
    const MapCoord& em = scene_.mapCoords[static_cast<size_t>(e)];
    const double t = (5.0 - sv.z) / (static_cast<double>(ev.z) - sv.z);
    const double near = 206.0f / 5.0f;
    EXPECT_EQ(p.scale, 206.0f / 5.0f);
    EXPECT_EQ(p.x, Fixed((sv.x + (ev.x - sv.x) * t) * near + 160.0));
    EXPECT_EQ(p.y, Fixed((sv.y + (ev.y - sv.y) * t) * static_cast<double>(-0.84f) * near + 100.0));
    EXPECT_FLOAT_EQ(m.u, static_cast<float>(sm.u + (em.u - sm.u) * t));
    EXPECT_FLOAT_EQ(m.v, static_cast<float>(sm.v + (em.v - sm.v) * t));
  }

  Scene3D scene_;
};

TEST_F(FaceTest, BackFaceThreshold) {
  // (A x B) . C = 8k for A = (0, 0, 8), B = (1, 0, 8), C = (0, k, 8).
  struct Case {
    float k;
    bool drawn;
  };
  const Case cases[] = {{0.0625f, false},  // exactly 0.5: rounds to 0
                        {0.06375f, true},  // 0.51
                        {0.0624f, false}, {1.0f, true}, {0.0f, false}, {-1.0f, false}};
  for (const Case& c : cases) {
    calls.clear();
    DrawFaceWith(Place({0, 0, 8}, {1, 0, 8}, {0, c.k, 8}), RecordFill);
    EXPECT_EQ(calls.size(), c.drawn ? 1u : 0u) << c.k;
  }
}

TEST_F(FaceTest, WhollyBeyondTheNearPlaneGoesToTheFillerAsItIs) {
  const Face& face = Place({0, 10, 25}, {-10, -10, 6}, {10, -10, 15});
  DrawFaceWith(face, RecordFill);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(SameFace(calls[0].face, face));
  EXPECT_EQ(std::memcmp(&calls[0].proj[0], &scene_.projVertices[4], sizeof(ProjectedVertex)), 0);
}

TEST_F(FaceTest, OneVertexNearerThanThePlaneGivesTwoTrianglesSharingMQ) {
  // F = vertex 4 (z 25), M = vertex 6 (z 15), N = vertex 5 (z 1).
  DrawFaceWith(Place({0, 10, 25}, {-10, -10, 1}, {10, -10, 15}), RecordFill);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(SameFace(calls[0].face, {Rec(4), Rec(6), Rec(1)}));  // (F, M, Q)
  EXPECT_TRUE(SameFace(calls[1].face, {Rec(0), Rec(6), Rec(1)}));  // (P, M, Q)
  ExpectCut(calls[1].proj[0], calls[1].map[0], 6, 5);  // P on M to N
  ExpectCut(calls[0].proj[2], calls[0].map[2], 4, 5);  // Q on F to N
  ExpectCut(scene_.projVertices[0], scene_.mapCoords[0], 6, 5);
  ExpectCut(scene_.projVertices[1], scene_.mapCoords[1], 4, 5);
}

TEST_F(FaceTest, TwoVerticesNearerGiveOneSmallerTriangle) {
  // F = vertex 4 (z 25), M = vertex 6 (z 3), N = vertex 5 (z 1).
  DrawFaceWith(Place({0, 10, 25}, {-10, -10, 1}, {10, -10, 3}), RecordFill);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(SameFace(calls[0].face, {Rec(4), Rec(0), Rec(1)}));  // (F, P, Q)
  ExpectCut(calls[0].proj[1], calls[0].map[1], 4, 6);  // P on F to M
  ExpectCut(calls[0].proj[2], calls[0].map[2], 4, 5);  // Q on F to N
}

TEST_F(FaceTest, VertexOnThePlaneTakesTheCutPathAndTheFarthestOnItDrawsNothing) {
  // N exactly at z = 5: both cut points are N itself, the second triangle has no area.
  DrawFaceWith(Place({0, 10, 25}, {-10, -10, 5}, {10, -10, 15}), RecordFill);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].proj[0].x, calls[1].proj[2].x);
  EXPECT_EQ(calls[1].proj[0].y, calls[1].proj[2].y);
  ExpectCut(calls[1].proj[0], calls[1].map[0], 6, 5);
  // Farthest vertex on the plane, or all nearer: nothing, and the scratch records stay.
  for (float far : {5.0f, 4.0f}) {
    calls.clear();
    scene_.projVertices[0] = ProjectedVertex{9.0f, 9, 9};
    DrawFaceWith(Place({0, 10, far}, {-10, -10, 1}, {10, -10, 2}), RecordFill);
    EXPECT_TRUE(calls.empty()) << far;
    EXPECT_EQ(scene_.projVertices[0].x, 9) << far;
  }
}

TEST_F(FaceTest, EachCutOverwritesTheScratchRecordsAndNoObjectVertex) {
  Scene3D& s = scene_;
  const Face& face = Place({0, 10, 25}, {-10, -10, 1}, {10, -10, 15});
  const std::vector<ProjectedVertex> proj(s.projVertices.begin() + 4, s.projVertices.end());
  const std::vector<MapCoord> map(s.mapCoords.begin() + 4, s.mapCoords.end());
  DrawFaceWith(face, RecordFill);
  const ProjectedVertex first = s.projVertices[0];
  // The same face seen from elsewhere: the next cut writes its own points over the first ones.
  for (int r = 4; r < 7; ++r) s.viewVertices[static_cast<size_t>(r)].x += 3.0f;
  DrawFaceWith(face, RecordFill);
  EXPECT_NE(s.projVertices[0].x, first.x);
  ExpectCut(s.projVertices[0], s.mapCoords[0], 6, 5);
  EXPECT_EQ(std::memcmp(proj.data(), &s.projVertices[4], proj.size() * sizeof(ProjectedVertex)), 0);
  EXPECT_EQ(std::memcmp(map.data(), &s.mapCoords[4], map.size() * sizeof(MapCoord)), 0);
}

// Faces whose screen positions leave the 16.16 range, or come near it: they are drawn, and every
// triangle handed on has all positions within kFillerLimit and a finite, positive scale (what
// the cut triangles show is checked against a face in range below).
TEST_F(FaceTest, FarOffScreenFacesReachTheFillerWithinItsRange) {
  struct Case {
    const char* what;
    Point3 a, b, c;
  };
  const Case cases[] = {
      {"far right, beyond the near plane", {-20, -20, 10}, {1e5f, 0, 10}, {-20, 20, 10}},
      {"huge in every direction", {-1e7f, -1e7f, 50}, {1e7f, -1e7f, 50}, {0, 1e7f, 50}},
      {"cut at the near plane, far aside", {0, 10, 25}, {-3000, -10, 1}, {3000, -10, 15}},
      {"cut at the near plane, grazing the camera", {0, 100, 400}, {-400, -1, 0.001f}, {400, -1, 300}},
  };
  for (const Case& c : cases) {
    calls.clear();
    // Either winding: one of the two faces the viewer.
    for (int flip = 0; flip < 2; ++flip) {
      DrawFaceWith(flip ? Place(c.a, c.c, c.b) : Place(c.a, c.b, c.c), RecordFill);
    }
    ASSERT_FALSE(calls.empty()) << c.what;
    for (const FillCall& call : calls) {
      for (const ProjectedVertex& p : call.proj) {
        EXPECT_LE(std::abs(static_cast<int64_t>(p.x)), kFillerLimit) << c.what;
        EXPECT_LE(std::abs(static_cast<int64_t>(p.y)), kFillerLimit) << c.what;
        EXPECT_TRUE(std::isfinite(p.scale) && p.scale > 0.0f) << c.what;
      }
    }
  }
}

// Corners at infinity or undefined (from vertex coordinates near the float range): whatever is
// drawn reaches the filler with finite positions in its range, or nothing is drawn.
TEST_F(FaceTest, UndefinedCornersNeverReachTheFillerOutOfRange) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const Point3 cases[][3] = {
      {{-20, -20, 10}, {kInf, 0, 10}, {-20, 20, 10}},
      {{-20, -20, 10}, {20, 0, kInf}, {-20, 20, 10}},
      {{-20, -20, 10}, {20, 0, 10}, {-20, kNaN, 10}},
      {{-kInf, -20, 10}, {20, kInf, 10}, {-20, 20, 1}},
      {{3e38f, 3e38f, 3e38f}, {-3e38f, 3e38f, 3e38f}, {0, -3e38f, 3e38f}},
  };
  for (const auto& c : cases) {
    for (int flip = 0; flip < 2; ++flip) {
      DrawFaceWith(flip ? Place(c[0], c[2], c[1]) : Place(c[0], c[1], c[2]), RecordFill);
    }
  }
  for (const FillCall& call : calls) {
    for (const ProjectedVertex& p : call.proj) {
      EXPECT_LE(std::abs(static_cast<int64_t>(p.x)), kFillerLimit);
      EXPECT_LE(std::abs(static_cast<int64_t>(p.y)), kFillerLimit);
      EXPECT_TRUE(std::isfinite(p.scale) && p.scale > 0.0f);
    }
  }
}

// Random faces of every size and place, across the near plane, behind the camera and far beyond
// the 16.16 range: each filler call gets positions within range, and the real fillers draw them
// all without touching memory outside the frame (the sanitizer builds check that).
TEST_F(FaceTest, RandomFacesOfEveryMagnitude) {
  std::vector<Rgb555> pool(3 * kTexturePageBytes / sizeof(Rgb555), 0x1234);
  TexturePool = ActivePage = pool.data();
  std::mt19937 rng(1998);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-4, 24);
  const auto value = [&] { return std::ldexp(unit(rng), exponent(rng)); };
  const auto corner = [&] { return Point3{value(), value(), value()}; };
  for (int round = 0; round < 3000; ++round) {
    const Face& face = Place(corner(), corner(), corner());
    calls.clear();
    DrawFaceWith(face, RecordFill);
    for (const FillCall& call : calls) {
      for (const ProjectedVertex& p : call.proj) {
        ASSERT_LE(std::abs(static_cast<int64_t>(p.x)), kFillerLimit) << round;
        ASSERT_LE(std::abs(static_cast<int64_t>(p.y)), kFillerLimit) << round;
      }
    }
    DrawFaceWith(face, round % 2 ? FillTriangleAdditive : FillTriangleOpaque);
  }
  TexturePool = ActivePage = nullptr;
}

// The cut against the guard planes keeps the picture: a triangle covering the whole frame on the
// plane z = 10, its texture coordinates the same linear function of camera-space x and y, drawn
// once with corners inside the fillers' range and once with corners a hundred times farther out
// (far beyond the 16.16 range). Only pixels on a checker square's border may differ, where two
// roundings of one texture coordinate can fall on either side of it.
TEST_F(FaceTest, FaceCutAgainstTheGuardPlanesDrawsTheSameFrame) {
  std::vector<Rgb555> pool(3 * kTexturePageBytes / sizeof(Rgb555));
  for (int r = 0; r < 256; ++r) {
    for (int c = 0; c < 256; ++c) pool[static_cast<size_t>(r * 256 + c)] = ((r / 8 + c / 8) & 1) ? 0x7FFF : 0x001F;
  }
  TexturePool = ActivePage = pool.data();
  const auto draw = [&](float reach) {
    std::memset(FrameBuffer, 0, kFrameBytes);
    const Point3 corners[3] = {{-reach, -reach, 10}, {reach, -reach, 10}, {0, reach, 10}};
    for (int k = 0; k < 3; ++k) {
      const int32_t r = kReservedRecords + k;
      scene_.vertices[static_cast<size_t>(r)] = corners[k];
      PlaceVertex(scene_, r, corners[k], 3000.0f * corners[k].x, -2000.0f * corners[k].y);
    }
    const Matrix identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    TransformVertices(identity, scene_.vertices.data(), scene_.viewVertices.data(), scene_.projVertices.data(),
                      Rec(kReservedRecords), 3);
    scene_.faces[kReservedRecords] = {Rec(4), Rec(5), Rec(6)};
    DrawFaceWith(scene_.faces[kReservedRecords], FillTriangleOpaque);
    return std::vector<Rgb555>(FrameBuffer, FrameBuffer + kFramePixels);
  };
  const std::vector<Rgb555> inRange = draw(100.0f);  // corners about 2000 pixels out
  const std::vector<Rgb555> cut = draw(10000.0f);     // about 200000 pixels out
  const auto at = [&](int x, int y) { return inRange[static_cast<size_t>(y * kFrameWidth + x)]; };
  int covered = 0, differing = 0, offBorder = 0;
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const Rgb555 pixel = cut[static_cast<size_t>(y * kFrameWidth + x)];
      covered += pixel != 0;
      if (pixel == at(x, y)) continue;
      ++differing;
      bool border = false;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx >= 0 && nx < kFrameWidth && ny >= 0 && ny < kFrameHeight && at(nx, ny) == pixel) border = true;
        }
      }
      offBorder += !border;
    }
  }
  EXPECT_EQ(covered, kFramePixels);
  EXPECT_EQ(offBorder, 0) << differing << " pixels differ";
  EXPECT_LT(differing, kFramePixels / 20);
  TexturePool = ActivePage = nullptr;
}

}  // namespace
