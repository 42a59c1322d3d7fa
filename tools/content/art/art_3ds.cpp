// The show's two 3D scenes, written through the 3DS writer library.
//
// Everything here is in the file's own coordinates: z up, the ground plane x-y. The show holds
// them with y and z exchanged, so "up" there is its y axis, and the particle ring (half-axes 300
// to 811 along x and 200 to 711 along the file's y, heights -48 to 15) lies round the origin.
// Times are keyframer frames; the show counts 8 ticks to a frame, so the ring scene's 1850
// ticks are about frame 231 and the closing scene's 1200 ticks frame 150. Every track runs a
// little past its scene's end, which depends on the music and the frame rate.
//
// Meshes are placed as 3D Studio saves them: points at their frame-0 place in the world, the
// mesh matrix the identity with the object's first position key as its origin. Faces are wound
// counter-clockwise seen from outside; the builders take an outward hint per face and turn the
// face to match, so no generator has to get its winding by hand.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "art.h"
#include "musl/maths.h"
#include "tds/tds_writer.h"

namespace {

constexpr float kTau = 6.28318531f;

TdsVec3 Add(TdsVec3 a, TdsVec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TdsVec3 Sub(TdsVec3 a, TdsVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TdsVec3 Mul(TdsVec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(TdsVec3 a, TdsVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TdsVec3 Cross(TdsVec3 a, TdsVec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
TdsVec3 Unit(TdsVec3 v) {
  const float l = std::sqrt(Dot(v, v));
  return l > 0 ? Mul(v, 1.0f / l) : TdsVec3{0, 0, 1};
}

uint16_t AddPoint(TdsMesh& m, TdsVec3 p, float u, float v) {
  m.points.push_back(p);
  m.uv.push_back({u, v});
  return static_cast<uint16_t>(m.points.size() - 1);
}

// A face turned so that its normal, (b - a) x (c - a), points along `outward`.
void AddFace(TdsMesh& m, uint16_t a, uint16_t b, uint16_t c, TdsVec3 outward) {
  const TdsVec3 n = Cross(Sub(m.points[b], m.points[a]), Sub(m.points[c], m.points[a]));
  if (Dot(n, outward) < 0) std::swap(b, c);
  m.faces.push_back({a, b, c});
}

// The two triangles of the quad a-b-c-d (in order round its edge), facing `outward`.
void AddQuad(TdsMesh& m, uint16_t a, uint16_t b, uint16_t c, uint16_t d, TdsVec3 outward) {
  AddFace(m, a, b, c, outward);
  AddFace(m, a, c, d, outward);
}

TdsVec3 FaceCentre(const TdsMesh& m, uint16_t a, uint16_t b, uint16_t c) {
  return Mul(Add(Add(m.points[a], m.points[b]), m.points[c]), 1.0f / 3.0f);
}

// ---- mesh builders (local coordinates, around the origin) ----

// A closed curve and its point at parameter t in [0, 1).
using Curve = TdsVec3 (*)(float t, const float* shape);

TdsVec3 TorusKnot(float t, const float* s) {  // s: p, q, major radius, minor radius
  const float a = kTau * t, p = s[0], q = s[1];
  const float r = s[2] + s[3] * musl::cosf(q * a);
  return {r * musl::cosf(p * a), r * musl::sinf(p * a), s[3] * musl::sinf(q * a)};
}

TdsVec3 Circle(float t, const float* s) {  // s: radius
  return {s[0] * musl::cosf(kTau * t), s[0] * musl::sinf(kTau * t), 0};
}

// How a tube takes its texture: `repeat` times along its length and the band from `from` to `to`
// once round it; along the texture's u axis, or with `alongV` its v axis.
struct TubeMap {
  float repeat, from, to;
  bool alongV;
};

// A tube of `sides` round a closed curve in `segments` steps. The cross-section is carried along
// the curve without twisting (parallel transport), and the twist left over at the closing seam
// is spread evenly over the length. Seam points are doubled so the texture closes up.
TdsMesh Tube(Curve curve, const float* shape, int segments, int sides, float radius, TubeMap map) {
  std::vector<TdsVec3> centre(static_cast<size_t>(segments) + 1), tangent(centre.size()), normal(centre.size());
  for (int i = 0; i <= segments; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(segments);
    centre[static_cast<size_t>(i)] = curve(t, shape);
    const float h = 0.25f / static_cast<float>(segments);
    tangent[static_cast<size_t>(i)] = Unit(Sub(curve(t + h, shape), curve(t - h, shape)));
  }
  const TdsVec3 t0 = tangent[0];
  normal[0] = Unit(Cross(t0, std::fabs(t0.z) < 0.9f ? TdsVec3{0, 0, 1} : TdsVec3{1, 0, 0}));
  for (size_t i = 1; i < normal.size(); ++i) {
    const TdsVec3 n = normal[i - 1], t = tangent[i];
    normal[i] = Unit(Sub(n, Mul(t, Dot(n, t))));
  }
  // Angle from the start normal to the transported end normal, about the start tangent.
  const TdsVec3 end = normal.back();
  const float twist = musl::atan2f(Dot(Cross(normal[0], end), t0), Dot(normal[0], end));

  TdsMesh m;
  const int row = sides + 1;
  for (int i = 0; i <= segments; ++i) {
    const size_t k = static_cast<size_t>(i);
    const float f = static_cast<float>(i) / static_cast<float>(segments);
    const float undo = -twist * f;
    const TdsVec3 n0 = normal[k], b0 = Cross(tangent[k], n0);
    const TdsVec3 n = Add(Mul(n0, musl::cosf(undo)), Mul(b0, musl::sinf(undo)));
    const TdsVec3 b = Cross(tangent[k], n);
    for (int j = 0; j <= sides; ++j) {
      const float g = static_cast<float>(j) / static_cast<float>(sides);
      const float a = kTau * g;
      const TdsVec3 off = Add(Mul(n, radius * musl::cosf(a)), Mul(b, radius * musl::sinf(a)));
      const float along = map.repeat * f, round = map.from + (map.to - map.from) * g;
      AddPoint(m, Add(centre[k], off), map.alongV ? round : along, map.alongV ? along : round);
    }
  }
  for (int i = 0; i < segments; ++i)
    for (int j = 0; j < sides; ++j) {
      const auto p = static_cast<uint16_t>(i * row + j), q = static_cast<uint16_t>((i + 1) * row + j);
      const TdsVec3 mid = Mul(Add(centre[static_cast<size_t>(i)], centre[static_cast<size_t>(i) + 1]), 0.5f);
      const auto p1 = static_cast<uint16_t>(p + 1), q1 = static_cast<uint16_t>(q + 1);
      AddQuad(m, p, q, q1, p1, Sub(FaceCentre(m, p, q, q1), mid));
    }
  return m;
}

// A mesh built in the ground plane stood on end, facing the file's -y axis (the near side of the
// particle ring). Exchanging y and z mirrors the mesh, so each face is turned back.
TdsMesh Upright(TdsMesh m) {
  for (TdsVec3& p : m.points) p = {p.x, p.z, p.y};
  for (TdsFace& f : m.faces) std::swap(f.b, f.c);
  return m;
}

// A cut gem: a girdle of `sides` points at radius r, a crown point above and a pavilion point
// below. Texture mapped by projection from above, so no seam is needed.
TdsMesh Gem(int sides, float r, float crown, float pavilion) {
  TdsMesh m;
  const uint16_t top = AddPoint(m, {0, 0, crown}, 0.5f, 0.5f);
  const uint16_t bottom = AddPoint(m, {0, 0, -pavilion}, 0.5f, 0.5f);
  for (int j = 0; j < sides; ++j) {
    const float a = kTau * static_cast<float>(j) / static_cast<float>(sides);
    AddPoint(m, {r * musl::cosf(a), r * musl::sinf(a), 0}, 0.5f + 0.5f * musl::cosf(a), 0.5f + 0.5f * musl::sinf(a));
  }
  for (int j = 0; j < sides; ++j) {
    const auto a = static_cast<uint16_t>(2 + j), b = static_cast<uint16_t>(2 + (j + 1) % sides);
    AddFace(m, top, a, b, FaceCentre(m, top, a, b));
    AddFace(m, bottom, a, b, FaceCentre(m, bottom, a, b));
  }
  return m;
}

// A rectangle of the texture, in texture coordinates (v up from the bitmap's bottom row).
struct TexPatch {
  float u0, v0, u1, v1;
};

// A round pedestal (or a floor, when `height` is 0): a top disc of radius r at z = 0 with the
// patch laid across it, and a wall down to -height with the whole texture once round it per
// quarter.
TdsMesh Pedestal(int sides, float r, float height, TexPatch top) {
  TdsMesh m;
  const auto planar = [&](TdsVec3 p) {
    return TdsUv{top.u0 + (top.u1 - top.u0) * (p.x + r) / (2 * r), top.v0 + (top.v1 - top.v0) * (p.y + r) / (2 * r)};
  };
  const TdsUv hub = planar({0, 0, 0});
  const uint16_t centre = AddPoint(m, {0, 0, 0}, hub.u, hub.v);
  for (int j = 0; j < sides; ++j) {
    const float a = kTau * static_cast<float>(j) / static_cast<float>(sides);
    const TdsVec3 p{r * musl::cosf(a), r * musl::sinf(a), 0};
    const TdsUv t = planar(p);
    AddPoint(m, p, t.u, t.v);
  }
  for (int j = 0; j < sides; ++j)
    AddFace(m, centre, static_cast<uint16_t>(1 + j), static_cast<uint16_t>(1 + (j + 1) % sides), {0, 0, 1});
  if (height <= 0) return m;
  const auto wall = static_cast<uint16_t>(m.points.size());
  for (int j = 0; j <= sides; ++j) {
    const float f = static_cast<float>(j) / static_cast<float>(sides);
    const float a = kTau * f;
    const TdsVec3 p{r * musl::cosf(a), r * musl::sinf(a), 0};
    AddPoint(m, p, 4 * f, 1);
    AddPoint(m, Sub(p, {0, 0, height}), 4 * f, 1 - height / (r * kTau / 4));
  }
  for (int j = 0; j < sides; ++j) {
    const auto a = static_cast<uint16_t>(wall + 2 * j);
    const float mid = kTau * (static_cast<float>(j) + 0.5f) / static_cast<float>(sides);
    AddQuad(m, a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 3), static_cast<uint16_t>(a + 2),
            {musl::cosf(mid), musl::sinf(mid), 0});
  }
  return m;
}

// A column: a prism of `sides` and radius r from z = 0 to `height`, with a flat top.
TdsMesh Column(int sides, float r, float height) {
  TdsMesh m;
  for (int j = 0; j <= sides; ++j) {
    const float f = static_cast<float>(j) / static_cast<float>(sides);
    const float a = kTau * f;
    AddPoint(m, {r * musl::cosf(a), r * musl::sinf(a), 0}, f, 0);
    AddPoint(m, {r * musl::cosf(a), r * musl::sinf(a), height}, f, height / (kTau * r));
  }
  for (int j = 0; j < sides; ++j) {
    const auto a = static_cast<uint16_t>(2 * j);
    const float mid = kTau * (static_cast<float>(j) + 0.5f) / static_cast<float>(sides);
    AddQuad(m, a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 3), static_cast<uint16_t>(a + 2),
            {musl::cosf(mid), musl::sinf(mid), 0});
  }
  for (int j = 1; j + 1 < sides; ++j)
    AddFace(m, 1, static_cast<uint16_t>(2 * j + 1), static_cast<uint16_t>(2 * j + 3), {0, 0, 1});
  return m;
}

// A flat band between radii r0 and r1, seen from both sides (each face twice), with the patch
// stretched across each segment, alternately one way and the other.
TdsMesh Band(int segments, float r0, float r1, TexPatch patch) {
  const float u0 = patch.u0, v0 = patch.v0, u1 = patch.u1, v1 = patch.v1;
  TdsMesh m;
  for (int i = 0; i < segments; ++i) {
    const float a = kTau * static_cast<float>(i) / static_cast<float>(segments);
    const float f = static_cast<float>(i % 2);
    AddPoint(m, {r0 * musl::cosf(a), r0 * musl::sinf(a), 0}, u0 + (u1 - u0) * f, v0);
    AddPoint(m, {r1 * musl::cosf(a), r1 * musl::sinf(a), 0}, u0 + (u1 - u0) * f, v1);
  }
  for (int i = 0; i < segments; ++i) {
    const auto a = static_cast<uint16_t>(2 * i), c = static_cast<uint16_t>(2 * ((i + 1) % segments));
    for (float side : {1.0f, -1.0f})
      AddQuad(m, a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(c + 1), c, {0, 0, side});
  }
  return m;
}

// ---- scene assembly ----

struct Keyed {
  std::vector<TdsPosKey> position;
  std::vector<TdsRotKey> rotation;
};

// A still object: one position key at `at` and no rotation.
Keyed Still(TdsVec3 at) { return {{{0, at, {}}}, {{0, 0, {0, 0, 1}, {}}}}; }

// An orbit round `centre` on an ellipse of half-axes (ax, ay), tilted by `tilt` (the height
// rises by tilt x the y offset), starting at angle `phase` and turning `step` radians every
// `every` frames; heights bob by `bob` over the orbit. Every third key carries continuity and
// bias, so the pieces surge a little along their path instead of gliding evenly.
std::vector<TdsPosKey> Orbit(TdsVec3 centre, float ax, float ay, float tilt, float phase, float step, int every,
                             int lastFrame, float bob) {
  std::vector<TdsPosKey> keys;
  for (int f = 0, k = 0; f <= lastFrame + every; f += every, ++k) {
    const float a = phase + step * static_cast<float>(k);
    const float y = ay * musl::sinf(a);
    const TdsVec3 p{centre.x + ax * musl::cosf(a), centre.y + y, centre.z + tilt * y + bob * musl::sinf(2 * a)};
    const TdsSpline s = k % 3 == 1 ? TdsTcb(0.1f, 0.25f, 0.3f) : TdsTcb(0.0f, 0.0f, k % 3 == 2 ? -0.2f : 0.0f);
    keys.push_back({static_cast<uint32_t>(f), p, s});
  }
  return keys;
}

// A tumble: a turn of `step` radians every `every` frames about an axis that swings round
// `base` by `wobble`; the first key is the rest orientation. Tension on alternate keys lets the
// spin breathe.
std::vector<TdsRotKey> Tumble(TdsVec3 base, float wobble, float step, int every, int lastFrame, float phase) {
  std::vector<TdsRotKey> keys{{0, 0, Unit(base), {}}};
  for (int f = every, k = 1; f <= lastFrame + every; f += every, ++k) {
    const float a = phase + 1.7f * static_cast<float>(k);
    const TdsVec3 axis = Unit({base.x + wobble * musl::cosf(a), base.y + wobble * musl::sinf(a), base.z});
    const TdsSpline s = k % 2 == 0 ? TdsTcb(0.3f, 0.0f, 0.0f) : TdsTcb(-0.2f, 0.1f, 0.0f);
    keys.push_back({static_cast<uint32_t>(f), step, axis, s});
  }
  return keys;
}

// A camera path through (frame, azimuth, distance, height) stations round `centre`; azimuth 0
// is straight down the file's -y axis, the near side of the particle ring.
struct Station {
  int frame;
  float azimuth, distance, height;
  float tension, continuity, bias;
};
std::vector<TdsPosKey> CameraPath(TdsVec3 centre, const std::vector<Station>& stations) {
  std::vector<TdsPosKey> keys;
  for (const Station& s : stations)
    keys.push_back({static_cast<uint32_t>(s.frame),
                    {centre.x + s.distance * musl::sinf(s.azimuth), centre.y - s.distance * musl::cosf(s.azimuth), s.height},
                    TdsTcb(s.tension, s.continuity, s.bias)});
  return keys;
}

struct SceneBuilder {
  TdsScene scene;
  std::string material;
  int16_t nextId = 0;

  SceneBuilder(const std::string& materialName, const std::string& textureFile) : material(materialName) {
    scene.materials.push_back({materialName, textureFile});
  }

  // A mesh placed at its first position key, with its material on every face and its node.
  void AddMesh(const std::string& name, TdsMesh mesh, const Keyed& tracks) {
    const TdsVec3 at = tracks.position.front().value;
    for (TdsVec3& p : mesh.points) p = Add(p, at);
    mesh.matrix[3][0] = at.x;
    mesh.matrix[3][1] = at.y;
    mesh.matrix[3][2] = at.z;
    TdsMaterialGroup group{material, {}};
    for (size_t f = 0; f < mesh.faces.size(); ++f) group.faces.push_back(static_cast<uint16_t>(f));
    mesh.groups.push_back(std::move(group));
    TdsObject object;
    object.name = name;
    object.mesh = std::move(mesh);
    scene.objects.push_back(std::move(object));
    AddNode(TdsNodeKind::Object, name, tracks.position).rotation = tracks.rotation;
  }

  // The next keyframer node, numbered in file order, with its position track.
  TdsNode& AddNode(TdsNodeKind kind, const std::string& name, const std::vector<TdsPosKey>& position) {
    TdsNode node;
    node.kind = kind;
    node.name = name;
    node.id = nextId++;
    node.position = position;
    scene.nodes.push_back(std::move(node));
    return scene.nodes.back();
  }

  void AddCamera(const std::vector<TdsPosKey>& path, const std::vector<TdsPosKey>& target,
                 const std::vector<TdsScalarKey>& roll, int lastFrame) {
    TdsObject object;
    object.kind = TdsObjectKind::Camera;
    object.name = "Camera01";
    object.camera.position = path.front().value;
    object.camera.target = target.front().value;
    scene.objects.push_back(std::move(object));
    AddNode(TdsNodeKind::Camera, "Camera01", path).roll = roll;
    AddNode(TdsNodeKind::Target, "Camera01", target);
    scene.segmentEnd = static_cast<uint16_t>(lastFrame);
  }
};

TdsScalarKey Roll(int frame, float degrees) { return {static_cast<uint32_t>(frame), degrees, TdsTcb(0, 0, 0)}; }

}  // namespace

std::vector<uint8_t> BuildRingScene() {
  // A steel trefoil knot turning above a low plinth, inside the particle ring; four cut gems
  // circle it on tilted orbits through a faint halo. The camera comes in from high and far on
  // the near side of the ring, sweeps low round the knot and climbs back out.
  constexpr int kLast = 232;  // about 1850 ticks
  SceneBuilder b("RINGTX0", "RINGTEX.BMP");
  const TdsVec3 knotAt{0, 0, 95};
  const float knot[4] = {2, 3, 72, 32};
  b.AddMesh("0plinth", Pedestal(12, 100, 40, {0, 0, 1, 1}), Still({0, 0, -50}));
  b.AddMesh("knot", Upright(Tube(TorusKnot, knot, 30, 4, 19, {6, 0, 1, false})),
            {{{0, knotAt, TdsTcb(0, 0, 0)}, {120, Add(knotAt, {0, 0, 14}), TdsTcb(0.2f, 0, 0.4f)},
              {kLast + 40, knotAt, TdsTcb(0, 0, 0)}},
             Tumble({0.1f, 0.1f, 1}, 0.3f, 0.72f, 32, kLast, 0.0f)});
  const char* gems[4] = {"gemA", "gemB", "gemC", "gemD"};
  for (int g = 0; g < 4; ++g) {
    const float phase = 1.5707963f * static_cast<float>(g);
    const float tilt = g % 2 == 0 ? 0.35f : -0.3f;
    b.AddMesh(gems[g], Gem(5, 22, 16, 34),
              {Orbit(knotAt, 250, 182, tilt, phase, 0.93f, 40, kLast, 10.0f),
               Tumble({static_cast<float>(g) - 1.5f, 1, 0.5f}, 0.6f, 1.5f, 40, kLast, phase)});
  }
  // The halo takes the glowing stud of the plate texture and the dark steel round it.
  b.AddMesh("*halo", Band(16, 158, 174, {0.58f, 0.58f, 0.67f, 0.67f}),
            {{{0, knotAt, TdsTcb(0, 0, 0)}},
             Tumble({0.3f, 0.1f, 1}, 0.5f, 0.35f, 40, kLast, 1.0f)});
  b.AddCamera(CameraPath({0, 0, 0}, {{0, -0.55f, 880, 300, 0, 0, 0},
                                     {32, -0.42f, 760, 250, 0, 0, 0.2f},
                                     {64, -0.22f, 620, 200, 0.1f, 0, 0},
                                     {96, 0.02f, 500, 150, 0, 0.2f, 0},
                                     {128, 0.28f, 450, 110, 0.2f, 0, 0},
                                     {160, 0.52f, 520, 150, 0, -0.2f, 0},
                                     {192, 0.62f, 640, 210, 0, 0, -0.2f},
                                     {224, 0.5f, 760, 260, 0, 0, 0},
                                     {256, 0.3f, 840, 290, 0, 0, 0},
                                     {288, 0.15f, 880, 300, 0, 0, 0}}),
              {{0, {0, 0, 70}, TdsTcb(0, 0, 0)},
               {90, {-20, 10, 95}, TdsTcb(0, 0, 0)},
               {180, {25, -10, 100}, TdsTcb(0, 0, 0)},
               {288, {0, 0, 80}, TdsTcb(0, 0, 0)}},
              {Roll(0, 0), Roll(60, -7), Roll(120, 5), Roll(180, 9), Roll(240, -4), Roll(288, 0)}, kLast);
  return TdsWriteScene(b.scene);
}

std::vector<uint8_t> BuildClosingScene() {
  // A five-lobed knot of fire rolling on end above a dark floor, an arc of pillars behind it,
  // five gems in orbit and a glowing ring swinging round it. The camera drifts across the front
  // of the arc, so the pillars slide past behind the knot, and closes in on it.
  constexpr int kLast = 150;  // 1200 ticks
  SceneBuilder b("CLOSTX0", "CLOSETEX.BMP");
  const TdsVec3 knotAt{0, 0, 170};
  const float knot[4] = {2, 5, 100, 38};
  // The floor takes a dark patch of the texture between two streaks, so the knot stands out.
  b.AddMesh("0floor", Pedestal(24, 360, 0, {0.47f, 0.83f, 0.57f, 0.95f}), Still({0, 0, 0}));
  // Round the tube the knot takes the band of the texture that holds its brightest streak, and
  // runs along the streak's length.
  b.AddMesh("knot", Upright(Tube(TorusKnot, knot, 70, 6, 19, {3, 0.5f, 0.68f, true})),
            {{{0, knotAt, TdsTcb(0, 0, 0)}, {80, Add(knotAt, {0, 0, 12}), TdsTcb(0, 0.3f, 0)},
              {kLast + 30, knotAt, TdsTcb(0, 0, 0)}},
             Tumble({0, 1, 0.15f}, 0.25f, 0.6f, 20, kLast, 0.5f)});
  for (int c = 0; c < 7; ++c) {
    const float a = (15.0f + 25.0f * static_cast<float>(c)) * kTau / 360;
    const std::string name = "pillar" + std::to_string(c + 1);
    b.AddMesh(name, Column(8, 12, 340), Still({330 * musl::cosf(a), 330 * musl::sinf(a), 0}));
  }
  const char* gems[5] = {"gemA", "gemB", "gemC", "gemD", "gemE"};
  for (int g = 0; g < 5; ++g) {
    const float phase = kTau * static_cast<float>(g) / 5;
    const float tilt = 0.25f * static_cast<float>(g - 2);
    b.AddMesh(gems[g], Gem(6, 16, 12, 26),
              {Orbit(knotAt, 240, 240, tilt, phase, -0.55f, 20, kLast, 18.0f),
               Tumble({1, static_cast<float>(g) - 2, 0.5f}, 0.6f, 1.1f, 20, kLast, phase)});
  }
  const float ring[1] = {205};
  b.AddMesh("*ring", Tube(Circle, ring, 32, 4, 5, {4, 0, 1, false}),
            {{{0, knotAt, TdsTcb(0, 0, 0)}}, Tumble({0.4f, 0.2f, 1}, 0.7f, 0.45f, 20, kLast, 2.0f)});
  b.AddCamera(CameraPath({0, 0, 0}, {{0, -0.75f, 540, 270, 0, 0, 0},
                                     {30, -0.45f, 500, 230, 0, 0, 0.2f},
                                     {60, -0.1f, 460, 190, 0, 0.1f, 0},
                                     {90, 0.25f, 430, 165, 0.1f, 0, 0},
                                     {120, 0.55f, 445, 185, 0, 0, 0},
                                     {150, 0.75f, 470, 210, 0, 0, 0},
                                     {180, 0.85f, 490, 225, 0, 0, 0}}),
              // Aimed above the knot, so it sits in the middle band between the overlay's
              // title at the top and its lines of text at the bottom.
              {{0, {0, 0, 235}, TdsTcb(0, 0, 0)},
               {75, {10, 0, 250}, TdsTcb(0, 0, 0)},
               {180, {-10, 0, 245}, TdsTcb(0, 0, 0)}},
              {Roll(0, 3), Roll(60, -3), Roll(120, 2), Roll(180, 0)}, kLast);
  return TdsWriteScene(b.scene);
}
