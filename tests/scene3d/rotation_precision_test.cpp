// Rotation tracks to the bit. A plain reading of the rules (written out below once, every
// intermediate in double, rounding only what a key stores and the returned matrix) must give
// exactly the reader's accumulated orientations, the prepared control quaternions and every
// evaluated matrix, and so exactly the frames RenderScene3D draws of a fixture scene: a textured
// mesh turning through a chain of keys with tension, continuity and bias, extra turns and a
// long-way slerp. Rounding a quaternion to floats anywhere on the way moves the matrices by a
// unit in the last place and flips texels at the spans' edges in many of these frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <utility>
#include <vector>

#include "show/show.h"
#include "raster/raster.h"
#include "scene3d/eval.h"
#include "scene3d/reader_fixture.h"
#include "scene3d/tracks.h"
#include "video/video.h"

namespace {

using namespace readerfixture;

// ---- the rules, read plainly ----

struct Q {
  double x, y, z, w;
};

float F(double v) { return static_cast<float>(v); }  // the values here stay far inside float range
Q Wide(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
Quat Store(const Q& q) { return {F(q.x), F(q.y), F(q.z), F(q.w)}; }

Q Mul(const Q& a, const Q& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
          a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
double Dot(const Q& a, const Q& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

Q LnRel(const Q& a, const Q& b) {
  const double n = a.x * a.x + a.y * a.y + a.z * a.z + a.w * a.w;
  const double s = 1.0 / n;
  const Q r = Mul({-a.x * s, -a.y * s, -a.z * s, a.w * s}, b);
  const double l = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
  double theta = std::atan2(l, Dot(a, b));
  if (l != 0.0) theta /= l;
  return {r.x * theta, r.y * theta, r.z * theta, 0.0};
}

Q ConjNorm(const Q& a) {
  const double m = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z + a.w * a.w);
  return {-a.x / m, -a.y / m, -a.z / m, a.w / m};
}

Q Exp(const Q& g) {
  const double theta = std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z);
  const double s = theta > 0.0 ? std::sin(theta) / theta : 1.0;
  return {g.x * s, g.y * s, g.z * s, std::cos(theta)};
}

Q Slerp(const Q& a, const Q& b, double t, double spins) {
  const double c = Dot(a, b);
  double k0 = 1.0 - t, k1 = t;
  if (1.0 - c >= 0.000001) {
    const double theta = std::acos(c), phi = theta + spins * std::numbers::pi;
    k0 = std::sin(theta - t * phi) / std::sin(theta);
    k1 = std::sin(t * phi) / std::sin(theta);
  }
  return {k0 * a.x + k1 * b.x, k0 * a.y + k1 * b.y, k0 * a.z + k1 * b.z, k0 * a.w + k1 * b.w};
}

Matrix3 ToMatrix(const Q& q) {
  const double x = q.x, y = q.y, z = q.z, w = q.w, s = 2.0 / (x * x + y * y + z * z + w * w);
  return {{{F(1 - s * (y * y + z * z)), F(s * (x * z - w * y)), F(s * (x * y + w * z))},
           {F(s * (x * z + w * y)), F(1 - s * (x * x + y * y)), F(s * (y * z - w * x))},
           {F(s * (x * y - w * z)), F(s * (y * z + w * x)), F(1 - s * (x * x + z * z))}}};
}

// The orientations a track's keys accumulate from their stored angles and axes.
std::vector<Quat> Accumulated(const RotKey* k, int n) {
  std::vector<Quat> out;
  Quat q{0, 0, 0, 1};
  for (int i = 0; i < n; ++i) {
    const double s = std::sin(k[i].angle / 2.0), c = std::cos(k[i].angle / 2.0);
    q = Store(Mul(Wide(q), {k[i].axis.x * s, k[i].axis.y * s, k[i].axis.z * s, c}));
    out.push_back(q);
  }
  return out;
}

// The logarithm on the side of a neighbour: from the axis alone after a step of a whole turn or
// more, else from the two orientations (the neighbour's normalised conjugate when they point
// apart). `later` is the key of the two that comes second.
Q LnSide(const RotKey& earlier, const RotKey& later, bool towardsLater) {
  if (std::fabs(static_cast<double>(later.angle) - earlier.angle) > 6.283175307179587) {
    const Point3& v = later.axis;
    const double theta = std::atan2(std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
                                              static_cast<double>(v.z) * v.z),
                                    0.0);
    return {v.x * theta, v.y * theta, v.z * theta, 0.0};
  }
  const Q key = Wide(towardsLater ? earlier.quat : later.quat);
  Q r = Wide(towardsLater ? later.quat : earlier.quat);
  if (Dot(r, key) < 0.0) r = ConjNorm(r);
  return towardsLater ? LnRel(key, r) : LnRel(r, key);
}

struct Controls {
  Quat in, out;
};

Controls Prepared(const RotKey* prev, const RotKey& key, const RotKey* next) {
  Q a{}, g{};
  if (prev) a = LnSide(*prev, key, false);
  if (next) g = LnSide(key, *next, true);
  if (!prev) a = g;
  if (!next) g = a;
  double fp = 1.0, fn = 1.0;
  if (prev && next) {
    const double d = next->time - prev->time, c = std::fabs(key.continuity);
    fp = (key.time - prev->time) / (0.5 * d);
    fn = (next->time - key.time) / (0.5 * d);
    fp = fp + c - c * fp;
    fn = fn + c - c * fn;
  }
  const double tm = 0.5 * (1.0 - key.tension), cm = 1.0 - key.continuity, cp = 2.0 - cm;
  const double bm = 1.0 - key.bias, bp = 2.0 - bm;
  const double ksm = 1.0 - tm * cm * bp * fp, ksp = -tm * cp * bm * fp;
  const double kdm = tm * cp * bp * fn, kdp = tm * cm * bm * fn - 1.0;
  const auto blend = [&](double ka, double kg) {
    return Q{0.5 * (ka * a.x + kg * g.x), 0.5 * (ka * a.y + kg * g.y), 0.5 * (ka * a.z + kg * g.z),
             0.5 * (ka * a.w + kg * g.w)};
  };
  return {Store(Mul(Wide(key.quat), Exp(blend(kdm, kdp)))), Store(Mul(Wide(key.quat), Exp(blend(ksm, ksp))))};
}

Matrix3 Evaluated(const RotKey* k, int n, int32_t tick) {
  if (tick >= k[n - 1].time) return ToMatrix(Wide(k[n - 1].quat));
  int i = 1;
  while (i < n - 1 && tick >= k[i].time) ++i;
  const double u = static_cast<double>(tick - k[i - 1].time) / (k[i].time - k[i - 1].time);
  const double spins = std::trunc((static_cast<double>(k[i].angle) - k[i - 1].angle) * 0.15915494309189535);
  const Q q1 = Slerp(Wide(k[i - 1].quat), Wide(k[i].quat), u, spins);
  const Q q2 = Slerp(Wide(k[i - 1].ctrlOut), Wide(k[i].ctrlIn), u, spins);
  return ToMatrix(Slerp(q1, q2, 2.0 * u * (1.0 - u), 0.0));
}

// The ObjectMatrix of the rules: V R, and V p + T.
Matrix ObjectFrom(const Matrix& view, const Matrix3& r, const Point3& p) {
  Matrix out{};
  const float* v = view.m;
  for (int row = 0; row < 3; ++row) {
    const double v0 = v[row * 3], v1 = v[row * 3 + 1], v2 = v[row * 3 + 2];
    for (int c = 0; c < 3; ++c) out.m[row * 3 + c] = F(v0 * r.m[0][c] + v1 * r.m[1][c] + v2 * r.m[2][c]);
    out.m[9 + row] = F(v0 * p.x + v1 * p.y + v2 * p.z + v[9 + row]);
  }
  return out;
}

// ---- the fixture ----

// A 9 x 9 grid of points on a plate of 60 x 60 units, mapped across a whole texture page; one
// numbered object turning in front of the camera 100 units away.
TdsScene TurningPlate() {
  TdsScene s;
  s.materials = {{"TEXTUR0", "plate.bmp"}};
  TdsObject plate = MeshObject("0plate", {}, {});
  constexpr int kGrid = 9;
  for (int r = 0; r < kGrid; ++r)
    for (int c = 0; c < kGrid; ++c) {
      plate.mesh.points.push_back({-30.0f + 7.5f * c, 0.0f, -30.0f + 7.5f * r});
      plate.mesh.uv.push_back({c / 8.0f, r / 8.0f});
    }
  std::vector<uint16_t> all;
  for (int r = 0; r + 1 < kGrid; ++r)
    for (int c = 0; c + 1 < kGrid; ++c) {
      const auto v = static_cast<uint16_t>(r * kGrid + c);
      // Both windings, so the plate shows from either side as it turns.
      for (TdsFace f : {TdsFace{v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + kGrid + 1)},
                        TdsFace{v, static_cast<uint16_t>(v + kGrid + 1), static_cast<uint16_t>(v + kGrid)},
                        TdsFace{v, static_cast<uint16_t>(v + kGrid + 1), static_cast<uint16_t>(v + 1)},
                        TdsFace{v, static_cast<uint16_t>(v + kGrid), static_cast<uint16_t>(v + kGrid + 1)}}) {
        all.push_back(static_cast<uint16_t>(plate.mesh.faces.size()));
        plate.mesh.faces.push_back(f);
      }
    }
  plate.mesh.groups = {{"TEXTUR0", all}};
  s.objects = {plate, CameraObject("Camera01")};

  TdsNode node = ObjectNode("0plate", 0, {{0, {0, 0, 0}, {}}});
  // A chain of relative turns about tilted axes: tension, continuity and bias on the inner keys,
  // a step of more than a whole turn (an extra spin in the segment), and a step back.
  node.rotation = std::vector<TdsRotKey>{
      {0, 0.3f, {0.6f, 0.0f, 0.8f}, {}},
      {10, 1.1f, {0.0f, 0.7071f, 0.7071f}, TdsTcb(0.25f, -0.4f, 0.3f)},
      {25, 7.9f, {0.36f, 0.48f, 0.8f}, TdsTcb(-0.3f, 0.2f, -0.6f)},
      {33, -2.2f, {0.8f, -0.6f, 0.0f}, TdsTcb(0.5f, 0.0f, 0.4f)},
      {47, 0.9f, {0.1f, 0.2f, 0.97468f}, {}},
  };
  TdsNode camera = ObjectNode("Camera01", 1, {{0, {0, -100, 0}, {}}});
  camera.kind = TdsNodeKind::Camera;
  TdsNode target = ObjectNode("Camera01", 2, {{0, {0, 0, 0}, {}}});
  target.kind = TdsNodeKind::Target;
  s.nodes = {node, camera, target};
  return s;
}

bool SameBits(const Quat& a, const Quat& b) {
  return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
         std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
         std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z) &&
         std::bit_cast<uint32_t>(a.w) == std::bit_cast<uint32_t>(b.w);
}

bool SameBits(const Matrix3& a, const Matrix3& b) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (std::bit_cast<uint32_t>(a.m[r][c]) != std::bit_cast<uint32_t>(b.m[r][c])) return false;
  return true;
}

class RotationPrecision : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRaster();
    ResetScene3D();
    ResetVideo();
    reading_ = Read(TdsWriteScene(TurningPlate()));
    ASSERT_TRUE(reading_.report.error.empty()) << reading_.report.error;
    // A page of texels that all differ from their neighbours, so any texel taken from the row
    // or column next to the right one changes the picture.
    pool_.resize(3 * kTexturePageBytes / sizeof(Rgb555));
    for (size_t i = 0; i < pool_.size(); ++i) pool_[i] = static_cast<Rgb555>((i * 2654435761u >> 7) & 0x7FFF);
    TexturePool = ActivePage = pool_.data();
    ActivateScene(&reading_.scene);
  }
  void TearDown() override {
    TexturePool = ActivePage = nullptr;
    ResetScene3D();
    ResetRaster();
  }

  const RotKey* Keys() const { return reading_.scene.rotKeys.data() + reading_.scene.objects[0].rotKeyFirst; }
  int KeyCount() const { return reading_.scene.objects[0].rotKeyCount; }

  Reading reading_;
  std::vector<Rgb555> pool_;
};

TEST_F(RotationPrecision, KeysHoldTheOrientationsAndControlsOfTheRules) {
  ASSERT_EQ(KeyCount(), 5);
  const RotKey* k = Keys();
  const std::vector<Quat> want = Accumulated(k, KeyCount());
  for (int i = 0; i < KeyCount(); ++i) EXPECT_TRUE(SameBits(k[i].quat, want[static_cast<size_t>(i)])) << "key " << i;
  for (int i = 0; i < KeyCount(); ++i) {
    const RotKey* prev = i > 0 ? &k[i - 1] : nullptr;
    const RotKey* next = i + 1 < KeyCount() ? &k[i + 1] : nullptr;
    const Controls c = Prepared(prev, k[i], next);
    EXPECT_TRUE(SameBits(k[i].ctrlIn, c.in)) << "ctrlIn of key " << i;
    EXPECT_TRUE(SameBits(k[i].ctrlOut, c.out)) << "ctrlOut of key " << i;
  }
}

TEST_F(RotationPrecision, EveryTickEvaluatesToTheMatrixOfTheRules) {
  const Track track{KeyCount(), reading_.scene.objects[0].rotKeyFirst};
  std::vector<int32_t> differing;
  for (int32_t tick = -40; tick <= 47 * 8 + 8; ++tick) {
    if (!SameBits(EvalRotTrack(reading_.scene.rotKeys.data(), track, tick), Evaluated(Keys(), KeyCount(), tick)))
      differing.push_back(tick);
  }
  EXPECT_TRUE(differing.empty()) << differing.size() << " ticks differ, the first " << differing.front();
}

// Frames of the fixture drawn by the pipeline and drawn by hand from the rules' matrices, with
// the same transform and fillers.
TEST_F(RotationPrecision, FramesEqualThoseOfTheRulesMatrices) {
  Scene3D& scene = reading_.scene;
  const SceneObject& plate = scene.objects[0];
  std::vector<Rgb555> want(kFramePixels);
  std::vector<std::pair<int32_t, int>> differing;  // tick, pixels
  for (int32_t tick = 0; tick <= 47 * 8; ++tick) {
    SceneFrame = tick;
    std::fill(FrameBuffer, FrameBuffer + kFramePixels, Rgb555{0});
    RenderScene3D();
    const std::vector<Rgb555> got(FrameBuffer, FrameBuffer + kFramePixels);

    Matrix view{};
    EvalCamera(tick, view);
    const Point3 p = EvalPosTrack(scene.posKeys.data(), {plate.posKeyCount, plate.posKeyFirst}, tick);
    const Matrix object = ObjectFrom(view, Evaluated(Keys(), KeyCount(), tick), p);
    TransformVertices(object, scene.vertices.data(), scene.viewVertices.data(), scene.projVertices.data(),
                      plate.vertexOffset, plate.vertexCount);
    std::fill(FrameBuffer, FrameBuffer + kFramePixels, Rgb555{0});
    ActivePage = TexturePool;
    const Face* faces = scene.faces.data() + plate.faceOffset / kRecordBytes;
    for (int32_t f = 0; f < plate.faceCount; ++f) DrawFaceOpaque(faces[f]);
    want.assign(FrameBuffer, FrameBuffer + kFramePixels);

    EXPECT_GT(std::count_if(got.begin(), got.end(), [](Rgb555 px) { return px != 0; }), 0)
        << "tick " << tick << ": the plate should be in view";
    const auto pixels = std::inner_product(got.begin(), got.end(), want.begin(), 0, std::plus<>(),
                                           [](Rgb555 a, Rgb555 b) { return a != b ? 1 : 0; });
    if (pixels != 0) differing.push_back({tick, pixels});
  }
  EXPECT_TRUE(differing.empty()) << differing.size() << " frames differ, the first at tick "
                                 << differing.front().first << " in " << differing.front().second << " pixels";
}

}  // namespace
