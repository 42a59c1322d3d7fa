// Face set-up: the back-face test, the cut at the near plane into one or two triangles through
// the clip scratch records, and the hand-over to a filler. A face that would reach the filler
// with a vertex beyond kFillerLimit is cut in camera space against planes a little outside the
// frame as well, so the fillers only ever see screen positions whose differences fit 32 bits;
// the pixels inside the frame are those of the same face, cut only at the near plane.
#include <limits>

#include "raster/raster.h"
#include "raster/raster_internal.h"

namespace {

// How far outside the frame, in pixels, the guard planes of a wide face lie.
constexpr double kGuardPixels = 1024.0;
constexpr int kMaxCutVertices = 8;  // a triangle cut by five planes

// The triple product (A x B) . C in double, rounded to the nearest integer, is at least 1.
bool FacesViewer(const Point3& a, const Point3& b, const Point3& c) {
  const double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
  const double d = (ay * bz - az * by) * c.x + (az * bx - ax * bz) * c.y + (ax * by - ay * bx) * c.z;
  return d > 0.5;  // NaN fails too
}

// A corner of the face being set up: its byte offset, record index and camera-space depth.
struct Corner {
  int32_t offset, index;
  float z;
};

// One compare-and-swap step: `far` keeps the greater depth unless the two are equal (or either
// is NaN), in which case they are swapped. Written as selects, which the compiler turns into
// conditional moves: the depth order of a face's corners is as good as random to the branch
// predictor.
void OrderPair(Corner& far, Corner& near) {
  const bool swap = !(far.z > near.z);
  const Corner a = far, b = near;
  far.offset = swap ? b.offset : a.offset;
  far.index = swap ? b.index : a.index;
  far.z = swap ? b.z : a.z;
  near.offset = swap ? a.offset : b.offset;
  near.index = swap ? a.index : b.index;
  near.z = swap ? a.z : b.z;
}

bool InFillerRange(int32_t fixed) { return fixed >= -kFillerLimit && fixed <= kFillerLimit; }

bool InFillerRange(const ProjectedVertex& p) { return InFillerRange(p.x) && InFillerRange(p.y); }

// A point of the cut polygon of a wide face: camera space and texture coordinates.
struct CutVertex {
  double x, y, z, u, v;
};

// The clip scratch vertex on the edge from s (beyond the near plane) to e, written into record
// `record` of projVertices and mapCoords. Returns false when its screen position lies beyond
// kFillerLimit.
bool WriteNearCut(Scene3D& scene, int32_t s, int32_t e, int32_t record) {
  const Point3& sv = scene.viewVertices[s / kRecordBytes];
  const Point3& ev = scene.viewVertices[e / kRecordBytes];
  const MapCoord& sm = scene.mapCoords[s / kRecordBytes];
  const MapCoord& em = scene.mapCoords[e / kRecordBytes];
  const double t = (static_cast<double>(scene.nearZ) - sv.z) / (static_cast<double>(ev.z) - sv.z);
  const double xi = sv.x + (static_cast<double>(ev.x) - sv.x) * t;
  const double yi = sv.y + (static_cast<double>(ev.y) - sv.y) * t;
  ProjectedVertex& p = scene.projVertices[record];
  p.scale = scene.nearScale;
  p.x = FixedFromBiased(xi * scene.nearScale + scene.centreXBias);
  p.y = FixedFromBiased(yi * scene.yScale * scene.nearScale + scene.centreYBias);
  MapCoord& m = scene.mapCoords[record];
  m.u = RoundToFloat(sm.u + (static_cast<double>(em.u) - sm.u) * t);
  m.v = RoundToFloat(sm.v + (static_cast<double>(em.v) - sm.v) * t);
  return InFillerRange(p);
}

// Signed distances of a camera-space point from the five planes a wide face is cut against:
// the near plane and the four guard planes; the point is kept where all are at least 0.
double PlaneDistance(const CutVertex& v, int plane, double scale, double yScaled) {
  switch (plane) {
    case 0: return v.z - ActiveScene->nearZ;
    case 1: return v.x * scale + (160.0 + kGuardPixels) * v.z;    // screen x >= -guard
    case 2: return (160.0 + kGuardPixels) * v.z - v.x * scale;    // screen x <= 320 + guard
    case 3: return v.y * yScaled + (100.0 + kGuardPixels) * v.z;  // screen y >= -guard
    default: return (100.0 + kGuardPixels) * v.z - v.y * yScaled; // screen y <= 200 + guard
  }
}

// One Sutherland-Hodgman step: the part of polygon `in` (n vertices) on the kept side of
// `plane`, into `out`; returns its vertex count.
int CutPolygon(const CutVertex* in, int n, CutVertex* out, int plane, double scale, double yScaled) {
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const CutVertex& s = in[i];
    const CutVertex& e = in[(i + 1) % n];
    const double ds = PlaneDistance(s, plane, scale, yScaled);
    const double de = PlaneDistance(e, plane, scale, yScaled);
    if (ds >= 0.0) out[count++] = s;
    if ((ds >= 0.0) != (de >= 0.0) && count < kMaxCutVertices) {
      const double t = ds / (ds - de);
      out[count++] = {s.x + (e.x - s.x) * t, s.y + (e.y - s.y) * t, s.z + (e.z - s.z) * t,
                      s.u + (e.u - s.u) * t, s.v + (e.v - s.v) * t};
    }
    if (count == kMaxCutVertices) break;
  }
  return count;
}

// The projection of a cut point into clip scratch record `record`; false when it is not a
// usable screen position (only from infinite camera-space input).
bool WriteCutVertex(Scene3D& scene, const CutVertex& v, int32_t record) {
  ProjectedVertex& p = scene.projVertices[record];
  p.scale = RoundToFloat(CurrentProjScale / v.z);
  p.x = FixedFromBiased(v.x * p.scale + scene.centreXBias);
  p.y = FixedFromBiased(v.y * (static_cast<double>(p.scale) * scene.yScale) + scene.centreYBias);
  scene.mapCoords[record].u = RoundToFloat(v.u);
  scene.mapCoords[record].v = RoundToFloat(v.v);
  return v.z > 0.0 && InFillerRange(p);
}

// A face that reaches past kFillerLimit: cut against the near and guard planes in camera space
// and drawn as a fan of triangles through scratch records 0 to 2.
void DrawWideFace(Scene3D& scene, const Face& face, TriangleFiller fill) {
  CutVertex polygons[2][kMaxCutVertices];
  const int32_t corners[3] = {face.a, face.b, face.c};
  for (int k = 0; k < 3; ++k) {
    const Point3& c = scene.viewVertices[corners[k] / kRecordBytes];
    const MapCoord& m = scene.mapCoords[corners[k] / kRecordBytes];
    polygons[0][k] = {c.x, c.y, c.z, m.u, m.v};
  }
  const double scale = CurrentProjScale;
  const double yScaled = scale * scene.yScale;
  int n = 3, current = 0;
  for (int plane = 0; plane < 5 && n >= 3; ++plane) {
    n = CutPolygon(polygons[current], n, polygons[current ^ 1], plane, scale, yScaled);
    current ^= 1;
  }
  if (n < 3) return;
  const CutVertex* poly = polygons[current];
  if (!WriteCutVertex(scene, poly[0], 0)) return;
  Face& fan = scene.faces[0];
  for (int i = 1; i + 1 < n; ++i) {
    if (!WriteCutVertex(scene, poly[i], 1) || !WriteCutVertex(scene, poly[i + 1], 2)) continue;
    fan = {0, kRecordBytes, 2 * kRecordBytes};
    fill(fan);
  }
}

}  // namespace

void DrawFaceWith(const Face& face, TriangleFiller fill) {
  Scene3D& scene = *ActiveScene;
  const Point3* view = scene.viewVertices.data();
  const int32_t ia = face.a / kRecordBytes, ib = face.b / kRecordBytes, ic = face.c / kRecordBytes;
  if (!FacesViewer(view[ia], view[ib], view[ic])) return;
  // F farthest, M, N nearest, by three compare-and-swap steps; equal depths are swapped too.
  Corner f = {face.a, ia, view[ia].z}, m = {face.b, ib, view[ib].z}, n = {face.c, ic, view[ic].z};
  OrderPair(f, m);
  OrderPair(f, n);
  OrderPair(m, n);
  // A corner infinitely far away (only from coordinates near the float range) has no point on
  // the screen to be drawn from.
  if (!(f.z <= std::numeric_limits<float>::max())) return;
  const float nearZ = scene.nearZ;
  const ProjectedVertex* proj = scene.projVertices.data();
  if (n.z > nearZ) {  // wholly beyond the near plane: the face as it is
    if (InFillerRange(proj[f.index]) && InFillerRange(proj[m.index]) && InFillerRange(proj[n.index])) {
      fill(face);
    } else {
      DrawWideFace(scene, face, fill);
    }
    return;
  }
  if (!(f.z > nearZ)) return;  // wholly on the viewer's side
  Face& scratch = scene.faces[0];
  if (m.z > nearZ) {  // two vertices beyond: (F, M, Q) and (P, M, Q)
    const bool pInRange = WriteNearCut(scene, m.offset, n.offset, 0);
    const bool qInRange = WriteNearCut(scene, f.offset, n.offset, 1);
    if (!(pInRange && qInRange && InFillerRange(proj[f.index]) && InFillerRange(proj[m.index]))) {
      DrawWideFace(scene, face, fill);
      return;
    }
    scratch = {f.offset, m.offset, kRecordBytes};
    fill(scratch);
    scratch = {0, m.offset, kRecordBytes};
    fill(scratch);
    return;
  }
  // Only F beyond: (F, P, Q).
  const bool pInRange = WriteNearCut(scene, f.offset, m.offset, 0);
  const bool qInRange = WriteNearCut(scene, f.offset, n.offset, 1);
  if (!(pInRange && qInRange && InFillerRange(proj[f.index]))) {
    DrawWideFace(scene, face, fill);
    return;
  }
  scratch = {f.offset, 0, kRecordBytes};
  fill(scratch);
}
