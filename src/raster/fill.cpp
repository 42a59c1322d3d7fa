// The textured triangle fillers: set-up, clipping against the frame, the edge walk and the span
// set-up, shared by both fillers and every instruction set. A triangle is drawn in two passes:
// the edge walk lists its spans with the running U, V, W at every 16th pixel, then a kernel
// (fill_internal.h) rounds all their exact coordinates at once and another fetches each span's
// texels. The additive filler adds its spans through the compositing kernels.
//
// Screen positions are 16.16 fixed point. Every position, edge step and product is carried in
// 64 bits, so a triangle whose corners lie far apart (a difference of two 32-bit positions does
// not fit in 32 bits) or whose long edge is almost flat (its step does not either) is walked
// with its true geometry instead of wrapped values. Within the 32-bit range every value equals
// the 32-bit one.
#include "raster/fill.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "video/simd_target.h"
#if defined(ZEB_SIMD_SSE2)
#include <xmmintrin.h>
#endif

#include "raster/fill_internal.h"
#include "show/show.h"
#include "video/video.h"

namespace {

constexpr int64_t kOne = 65536;            // 1.0 in 16.16
constexpr int64_t kLastRow = 199 * kOne;   // 199.0
constexpr int64_t kLastColumn = 319 * kOne;
constexpr int kPoolPages = 3;

// Texel values of one span before the additive filler adds them, by screen column.
Rgb555 SpanBuffer[kFrameWidth];
const FillKernels* ActiveFillKernels = nullptr;

const FillKernels kScalarFill = {SpanCoordsScalar, TexelSpanScalar, &kScalarKernels};
#if defined(ZEB_SIMD_SSE2)
const FillKernels kSse2Fill = {SpanCoordsSse2, TexelSpanSse2, &kSse2Kernels};
#endif
#if defined(ZEB_SIMD_AVX2)
const FillKernels kAvx2Fill = {SpanCoordsAvx2, TexelSpanAvx2, &kAvx2Kernels};
#endif

const FillKernels& FillKernelsOf(ComposePath path) {
#if defined(ZEB_SIMD_AVX2)
  if (path == ComposePath::Avx2) return kAvx2Fill;
#endif
#if defined(ZEB_SIMD_SSE2)
  if (path == ComposePath::Sse2) return kSse2Fill;
#endif
  (void)path;
  return kScalarFill;
}

const FillKernels& Kernels() {
  if (ActiveFillKernels == nullptr) ActiveFillKernels = &FillKernelsOf(BestComposePath());
  return *ActiveFillKernels;
}

// ceil of a 16.16 value, as an integer.
int64_t Ceil16(int64_t v) { return (v + 65535) >> 16; }

// 16.16 product. The set-up only multiplies a step by a distance the step's edge spans (or by
// less than a row), so the product stays near the edge's width; the saturation only keeps a
// value that could not be drawn anyway from overflowing.
int64_t MulFix(int64_t a, int64_t b) {
  // Two factors within the 32-bit range cannot overflow 64 bits: the plain product. Checking
  // every product is a 128-bit multiply in WebAssembly, a call in each triangle's set-up.
  constexpr int64_t kLow = std::numeric_limits<int32_t>::min(), kHigh = std::numeric_limits<int32_t>::max();
  if (a >= kLow && a <= kHigh && b >= kLow && b <= kHigh) return (a * b) >> 16;
  int64_t p;
  if (__builtin_mul_overflow(a, b, &p)) {
    return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min() >> 16 : std::numeric_limits<int64_t>::max() >> 16;
  }
  return p >> 16;
}

// 16.16 quotient a / b, b > 0; a is a difference of two 32-bit positions, so a x 65536 fits.
int64_t DivFix(int64_t a, int64_t b) { return a * kOne / b; }

using Attrs = SpanAttrs;  // U, V, W or a step of them

// A + S x k, in double, stored as floats.
Attrs Advance(const Attrs& a, const Attrs& s, double k) {
  return {static_cast<float>(static_cast<double>(a.u) + static_cast<double>(s.u) * k),
          static_cast<float>(static_cast<double>(a.v) + static_cast<double>(s.v) * k),
          static_cast<float>(static_cast<double>(a.w) + static_cast<double>(s.w) * k)};
}

// (to - from) x scale per attribute: an edge's per-row steps with scale 65536 / height.
Attrs Slope(const Attrs& from, const Attrs& to, double scale) {
  return {static_cast<float>((static_cast<double>(to.u) - static_cast<double>(from.u)) * scale),
          static_cast<float>((static_cast<double>(to.v) - static_cast<double>(from.v)) * scale),
          static_cast<float>((static_cast<double>(to.w) - static_cast<double>(from.w)) * scale)};
}

float SpanStep16(float top, float middle, float bottom, double fraction, double perWidth) {
  double d = static_cast<double>(bottom) - static_cast<double>(top);
  return static_cast<float>((d * fraction + static_cast<double>(top) - static_cast<double>(middle)) * perWidth);
}

struct Corner {
  int64_t x, y;
  Attrs a;  // U = u x w, V = v x w, W = w
};

// The record at byte offset `offset` of both per-vertex arrays; false when the offset selects
// no record, or when the corner's attributes have no meaning (an infinite scale among them).
bool LoadCorner(const Scene3D& scene, int32_t offset, Corner& out) {
  if (offset < 0 || offset % kRecordBytes != 0) return false;
  const std::size_t index = static_cast<std::size_t>(offset / kRecordBytes);
  if (index >= scene.projVertices.size() || index >= scene.mapCoords.size()) return false;
  const ProjectedVertex& p = scene.projVertices[index];
  const MapCoord& m = scene.mapCoords[index];
  out.x = p.x;
  out.y = p.y;
  out.a = {m.u * p.scale, m.v * p.scale, p.scale};
  return std::isfinite(out.a.u) && std::isfinite(out.a.v) && std::isfinite(out.a.w);
}

void OrderBy(Corner* c, int64_t Corner::*key) {
  auto swapIfGreater = [&](Corner& first, Corner& second) {
    if (first.*key > second.*key) std::swap(first, second);
  };
  swapIfGreater(c[0], c[1]);
  swapIfGreater(c[0], c[2]);
  swapIfGreater(c[1], c[2]);
}

// The page the fillers read: ActivePage when it is one of the pool's pages, else page 0.
const Rgb555* PoolPage() {
  if (TexturePool == nullptr) return nullptr;
  const uintptr_t pool = reinterpret_cast<uintptr_t>(TexturePool);
  const uintptr_t active = reinterpret_cast<uintptr_t>(ActivePage);
  const uintptr_t offset = active - pool;  // wraps to a huge value below the pool
  if (active >= pool && offset < kPoolPages * kTexturePageBytes && offset % kTexturePageBytes == 0) {
    return ActivePage;
  }
  return TexturePool;
}

// One edge pair walking down the rows of one part of the triangle.
struct Walk {
  int64_t xLeft, xRight;
  Attrs left;
};

struct PartSteps {
  int64_t xLeft, xRight;
  Attrs left;
};

struct Triangle {
  const Rgb555* page;
  bool additive;
  Attrs d16;  // dU16, dV16, dW16
};

// The spans of one triangle, listed row by row with the running U, V, W of their points, before
// any coordinate is rounded or texel fetched: each point's coordinates wait long for a
// division, and with all of the triangle's points in one list the divisions run side by side.
struct Span {
  Rgb555* row;     // the frame row at the span's first column
  int32_t pixels;
  int32_t first;   // the span's first point in the lists below
};
constexpr int kMaxPoints = kFrameHeight * kSpanPoints;
Span Spans[kFrameHeight];
int32_t SpanCount = 0;
alignas(32) float PointU[kMaxPoints];
alignas(32) float PointV[kMaxPoints];
alignas(32) float PointW[kMaxPoints];
alignas(32) uint32_t SpanU[kMaxPoints];
alignas(32) uint32_t SpanV[kMaxPoints];
int32_t PointCount = 0;

// The running U, V, W of a span's points 0 .. count - 1: point i + 1's are point i's plus the
// step, one float addition each, for every kernel set. Entries up to count rounded up to 4 are
// written.
void RunPoints(float* pu, float* pv, float* pw, Attrs at, Attrs step, int32_t count) {
#if defined(ZEB_SIMD_SSE2)
  // (U, V, W, 0) of a point in one register; four points, transposed, give four U, four V and
  // four W, stored whole so that the coordinate kernels read them back whole.
  __m128 p0 = _mm_setr_ps(at.u, at.v, at.w, 0.0f);
  const __m128 d = _mm_setr_ps(step.u, step.v, step.w, 0.0f);
  for (int32_t i = 0; i < count; i += 4) {
    __m128 p1 = _mm_add_ps(p0, d), p2 = _mm_add_ps(p1, d), p3 = _mm_add_ps(p2, d), next = _mm_add_ps(p3, d);
    _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
    _mm_store_ps(pu + i, p0);
    _mm_store_ps(pv + i, p1);
    _mm_store_ps(pw + i, p2);
    p0 = next;
  }
#else
  for (int32_t i = 0; i < ((count + 3) & ~3); ++i) {
    pu[i] = at.u;
    pv[i] = at.v;
    pw[i] = at.w;
    at = {at.u + step.u, at.v + step.v, at.w + step.w};
  }
#endif
}

void ListSpan(const Triangle& tri, Rgb555* row, int64_t xs, int64_t n, Attrs at) {
  if (SpanCount == kFrameHeight) return;  // one span a row: cannot happen
  Span& s = Spans[SpanCount++];
  s.row = row + xs;
  s.pixels = static_cast<int32_t>(n);
  s.first = PointCount;
  const int32_t points = ((s.pixels + 15) >> 4) + 1;
  RunPoints(PointU + s.first, PointV + s.first, PointW + s.first, at, tri.d16, points);
  PointCount += (points + 3) & ~3;
}

// The listed spans' coordinates, then their texels, top to bottom; the additive filler adds
// each span through SpanBuffer.
void DrawSpans(const Triangle& tri) {
  const FillKernels& k = Kernels();
  k.coords(PointU, PointV, PointW, SpanU, SpanV, PointCount);
  for (int32_t i = 0; i < SpanCount; ++i) {
    const Span& s = Spans[i];
    if (!tri.additive) {
      k.texels(s.row, tri.page, SpanU + s.first, SpanV + s.first, s.pixels);
      continue;
    }
    Rgb555* buffer = SpanBuffer + (s.row - FrameBuffer) % kFrameWidth;
    k.texels(buffer, tri.page, SpanU + s.first, SpanV + s.first, s.pixels);
    k.blend->satAdd(s.row, buffer, s.pixels);
  }
  SpanCount = PointCount = 0;
}

// `rows` rows from row `y`: spans between the edges, then the edges step on.
int64_t ListRows(const Triangle& tri, Walk& w, const PartSteps& s, int64_t y, int64_t rows) {
  for (int64_t i = 0; i < rows && y < kFrameHeight; ++i, ++y) {
    int64_t xs = Ceil16(w.xLeft);
    const int64_t xe = std::min<int64_t>(Ceil16(w.xRight), kFrameWidth);
    Attrs at = w.left;
    if (xs < 0) {
      // Exactly at column 0: 1/16 of a step per pixel left of it.
      at = Advance(at, tri.d16, static_cast<double>(-w.xLeft) / 1048576.0);
      xs = 0;
    }
    if (xe > xs) ListSpan(tri, FrameBuffer + y * kFrameWidth, xs, xe - xs, at);
    w.left = {w.left.u + s.left.u, w.left.v + s.left.v, w.left.w + s.left.w};
    w.xLeft += s.xLeft;
    w.xRight += s.xRight;
  }
  return y;
}

void FillTriangle(const Face& face, bool additive) {
  if (ActiveScene == nullptr) return;
  const Rgb555* page = PoolPage();
  if (page == nullptr) return;
  Corner c[3];
  if (!LoadCorner(*ActiveScene, face.a, c[0]) || !LoadCorner(*ActiveScene, face.b, c[1]) ||
      !LoadCorner(*ActiveScene, face.c, c[2])) {
    return;
  }
  OrderBy(c, &Corner::x);
  if (c[2].x < 0 || c[0].x > kLastColumn) return;
  OrderBy(c, &Corner::y);
  const Corner &T = c[0], &M = c[1], &B = c[2];
  if (B.y <= 0 || T.y > kLastRow) return;
  const int64_t H = B.y - T.y, H1 = M.y - T.y, H2 = B.y - M.y;
  if (H <= 0) return;
  int64_t rows1 = Ceil16(M.y) - Ceil16(T.y), rows2 = Ceil16(B.y) - Ceil16(M.y);
  // No integer row inside: nothing to draw. (Past this, the first row lies above B, which
  // keeps every sub-row step below the height of the edge it walks.)
  if (rows1 + rows2 <= 0) return;

  const int64_t t = DivFix(H1, H);
  const int64_t xLongAtM = T.x + MulFix(B.x - T.x, t);
  const int64_t width = xLongAtM - M.x;
  if (width == 0) return;  // the middle corner lies on the long edge: no area
  const int64_t sLong = DivFix(B.x - T.x, H);
  const int64_t s1 = H1 >= kOne ? DivFix(M.x - T.x, H1) : 0;
  const int64_t s2 = H2 >= kOne ? DivFix(B.x - M.x, H2) : 0;
  const Attrs none = {0.0f, 0.0f, 0.0f};
  const Attrs longSteps = Slope(T.a, B.a, 65536.0 / static_cast<double>(H));
  const Attrs upperSteps = H1 >= kOne ? Slope(T.a, M.a, 65536.0 / static_cast<double>(H1)) : none;
  const Attrs lowerSteps = H2 >= kOne ? Slope(M.a, B.a, 65536.0 / static_cast<double>(H2)) : none;
  const bool longLeft = width < 0;

  const double fraction = static_cast<double>(t) / 65536.0, perWidth = 1048576.0 / static_cast<double>(width);
  const Triangle tri = {page, additive,
                        {SpanStep16(T.a.u, M.a.u, B.a.u, fraction, perWidth),
                         SpanStep16(T.a.v, M.a.v, B.a.v, fraction, perWidth),
                         SpanStep16(T.a.w, M.a.w, B.a.w, fraction, perWidth)}};
  const PartSteps upper = longLeft ? PartSteps{sLong, s1, longSteps} : PartSteps{s1, sLong, upperSteps};
  const PartSteps lower = longLeft ? PartSteps{sLong, s2, longSteps} : PartSteps{s2, sLong, lowerSteps};

  // Bottom: no row at or below 200.
  if (B.y > kLastRow) rows2 = kFrameHeight - Ceil16(M.y);
  if (M.y > kLastRow) rows1 = kFrameHeight - Ceil16(T.y);

  Walk w = {T.x, T.x, T.a};
  if (M.y < 0) {
    // The upper part lies wholly above the frame: the lower part's edges set at row 0.
    rows2 += Ceil16(M.y);
    if (rows2 <= 0) return;
    const int64_t shortX = M.x + MulFix(-M.y, s2), longX = xLongAtM + MulFix(-M.y, sLong);
    if (longLeft) {
      w = {longX, shortX, Advance(T.a, longSteps, static_cast<double>(-T.y) / 65536.0)};
    } else {
      w = {shortX, longX, Advance(M.a, lowerSteps, static_cast<double>(-M.y) / 65536.0)};
    }
    ListRows(tri, w, lower, 0, rows2);
    DrawSpans(tri);
    return;
  }

  int64_t y = Ceil16(T.y);
  if (T.y < 0) {
    rows1 += y;
    y = 0;
    w.xLeft += MulFix(-T.y, upper.xLeft);
    w.xRight += MulFix(-T.y, upper.xRight);
    w.left = Advance(w.left, upper.left, static_cast<double>(-T.y) / 65536.0);
  } else if (y > 0) {
    const int64_t p = y * kOne - T.y;  // down to the first row
    w.xLeft += MulFix(p, upper.xLeft);
    w.xRight += MulFix(p, upper.xRight);
    w.left = Advance(w.left, upper.left, static_cast<double>(p) / 65536.0);
  }

  // Where the short side starts in the lower part. The opaque filler steps it down to the first
  // lower row only when that part has more than one row.
  int64_t xShort = M.x;
  Attrs lowerLeft = M.a;
  if (additive || rows2 > 1) {
    const int64_t pM = Ceil16(M.y) * kOne - M.y;
    xShort = M.x + MulFix(pM, s2);
    lowerLeft = Advance(M.a, lowerSteps, static_cast<double>(pM) / 65536.0);
  }

  y = ListRows(tri, w, upper, y, rows1);
  if (longLeft) {
    w.xRight = xShort;
  } else {
    w.xLeft = xShort;
    w.left = lowerLeft;
  }
  ListRows(tri, w, lower, y, rows2);
  DrawSpans(tri);
}

}  // namespace

void FillTriangleOpaque(const Face& face) { FillTriangle(face, false); }
void FillTriangleAdditive(const Face& face) { FillTriangle(face, true); }

bool SelectFillPath(ComposePath path) {
  if (!ComposePathAvailable(path)) return false;
  ActiveFillKernels = &FillKernelsOf(path);
  return true;
}

ComposePath ActiveFillPath() {
  const FillKernels* k = &Kernels();
#if defined(ZEB_SIMD_AVX2)
  if (k == &kAvx2Fill) return ComposePath::Avx2;
#endif
#if defined(ZEB_SIMD_SSE2)
  if (k == &kSse2Fill) return ComposePath::Sse2;
#endif
  (void)k;
  return ComposePath::Scalar;
}

void ResetFill() { ActiveFillKernels = nullptr; }
