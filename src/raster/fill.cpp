// The textured triangle fillers: set-up, clipping against the frame, the edge walk and the span
// set-up, shared by both fillers and every instruction set. The texel loop itself is a kernel
// (fill_internal.h); the additive filler adds its span through the compositing kernels.
//
// Screen positions are 16.16 fixed point. Every position, edge step and product is carried in
// 64 bits, so a triangle whose corners lie far apart (a difference of two 32-bit positions does
// not fit in 32 bits) or whose long edge is almost flat (its step does not either) is walked
// with its true geometry instead of wrapped values. Within the 32-bit range every value equals
// the 32-bit one.
#include "raster/fill.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "driver/demo.h"
#include "raster/fill_internal.h"
#include "video/video.h"

namespace {

constexpr int64_t kOne = 65536;            // 1.0 in 16.16
constexpr int64_t kLastRow = 199 * kOne;   // 199.0
constexpr int64_t kLastColumn = 319 * kOne;
constexpr int kPoolPages = 3;

// Texel values of one span before the additive filler adds them, by screen column; 16 columns
// of guard room so a kernel may always finish a whole block.
Rgb555 SpanBuffer[kFrameWidth + 16];
const FillKernels* ActiveFillKernels = nullptr;

const FillKernels kScalarFill = {TexelSpanScalar, &kScalarKernels};
#if defined(__x86_64__)
const FillKernels kSse2Fill = {TexelSpanSse2, &kSse2Kernels};
const FillKernels kAvx2Fill = {TexelSpanAvx2, &kAvx2Kernels};
#endif

const FillKernels& FillKernelsOf(ComposePath path) {
#if defined(__x86_64__)
  if (path == ComposePath::Avx2) return kAvx2Fill;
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
  int64_t p;
  if (__builtin_mul_overflow(a, b, &p)) {
    return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min() >> 16 : std::numeric_limits<int64_t>::max() >> 16;
  }
  return p >> 16;
}

// 16.16 quotient a / b, b > 0; a is a difference of two 32-bit positions, so a x 65536 fits.
int64_t DivFix(int64_t a, int64_t b) { return a * kOne / b; }

// round(x) to the nearest integer (ties to even) modulo 2^32. Below 2^51 the sum with 1.5 x 2^52
// has a unit last place, so its low 32 mantissa bits are exactly that; larger values take the
// slow exact way, and a value with no meaning (NaN, infinite) gives 0.
uint32_t RoundWrap(double x) {
  if (std::fabs(x) < 2251799813685248.0) {
    return static_cast<uint32_t>(std::bit_cast<uint64_t>(x + 6755399441055744.0));
  }
  if (!std::isfinite(x)) return 0;
  double wrapped = std::fmod(std::nearbyint(x), 4294967296.0);  // exact, below 2^32 in magnitude
  return static_cast<uint32_t>(static_cast<int64_t>(wrapped));
}

// U, V, W or a step of them.
struct Attrs {
  float u, v, w;
};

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

// The exact coordinates at every 16th pixel from the span's start, then the kernel.
void DrawSpan(const Triangle& tri, Rgb555* row, int64_t xs, int64_t n, Attrs at) {
  SpanBlock blocks[kMaxSpanBlocks + 1];
  const int64_t count = (n + 15) >> 4;
  double r = 1.0 / static_cast<double>(at.w);
  uint32_t u = RoundWrap(static_cast<double>(at.u) * r), v = RoundWrap(static_cast<double>(at.v) * r);
  for (int64_t b = 0; b < count; ++b) {
    at = {at.u + tri.d16.u, at.v + tri.d16.v, at.w + tri.d16.w};
    r = 1.0 / static_cast<double>(at.w);
    uint32_t uEnd = RoundWrap(static_cast<double>(at.u) * r), vEnd = RoundWrap(static_cast<double>(at.v) * r);
    // The difference modulo 2^32, then an arithmetic shift: a sixteenth of it, rounded down.
    blocks[b] = {u, v, static_cast<int32_t>(uEnd - u) >> 4, static_cast<int32_t>(vEnd - v) >> 4};
    u = uEnd;
    v = vEnd;
  }
  const FillKernels& k = Kernels();
  const int32_t pixels = static_cast<int32_t>(n);
  if (!tri.additive) {
    k.texels(row + xs, tri.page, blocks, pixels);
    return;
  }
  k.texels(SpanBuffer + xs, tri.page, blocks, pixels);
  k.blend->satAdd(row + xs, SpanBuffer + xs, pixels);
}

// `rows` rows from row `y`: spans between the edges, then the edges step on.
int64_t DrawRows(const Triangle& tri, Walk& w, const PartSteps& s, int64_t y, int64_t rows) {
  for (int64_t i = 0; i < rows && y < kFrameHeight; ++i, ++y) {
    int64_t xs = Ceil16(w.xLeft);
    const int64_t xe = std::min<int64_t>(Ceil16(w.xRight), kFrameWidth);
    Attrs at = w.left;
    if (xs < 0) {
      // Exactly at column 0: 1/16 of a step per pixel left of it.
      at = Advance(at, tri.d16, static_cast<double>(-w.xLeft) / 1048576.0);
      xs = 0;
    }
    if (xe > xs) DrawSpan(tri, FrameBuffer + y * kFrameWidth, xs, xe - xs, at);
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
    DrawRows(tri, w, lower, 0, rows2);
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

  y = DrawRows(tri, w, upper, y, rows1);
  if (longLeft) {
    w.xRight = xShort;
  } else {
    w.xLeft = xShort;
    w.left = lowerLeft;
  }
  DrawRows(tri, w, lower, y, rows2);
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
#if defined(__x86_64__)
  if (k == &kAvx2Fill) return ComposePath::Avx2;
  if (k == &kSse2Fill) return ComposePath::Sse2;
#endif
  (void)k;
  return ComposePath::Scalar;
}

void ResetFill() { ActiveFillKernels = nullptr; }

void TexelSpanScalar(Rgb555* dest, const Rgb555* page, const SpanBlock* blocks, int32_t n) {
  for (; n > 0; n -= 16, dest += 16, ++blocks) {
    uint32_t u = blocks->u, v = blocks->v;
    const uint32_t du = static_cast<uint32_t>(blocks->du), dv = static_cast<uint32_t>(blocks->dv);
    const int32_t m = n < 16 ? n : 16;
    for (int32_t k = 0; k < m; ++k, u += du, v += dv) dest[k] = page[TexelIndex(u, v)];
  }
}
