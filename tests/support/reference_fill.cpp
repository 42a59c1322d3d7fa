// Step for step as the fillers are defined: set-up, clipping and sub-pixel start, the rows, and
// the spans with exact coordinates every 16 pixels. Positions in 64 bits, working values as
// floats rounded at every store, arithmetic inside one formula in double.
#include "support/reference_fill.h"

#include <cmath>
#include <utility>

namespace ref {

namespace {

// A corner with its texture coordinates already multiplied by w. These products and w itself
// change linearly across the screen, which u and v alone do not.
struct V {
  int64_t x, y;
  float U, Vv, W;
};

// Rounds a 16.16 value up to a whole number: 1.5 gives 2, exactly 1 gives 1. Rows and columns run
// from Ceil(start) to Ceil(end) - 1, so a pixel on a shared edge is drawn by one side only.
int64_t Ceil(int64_t y) { return (y + 65535) >> 16; }
// The shift rounds towards minus infinity, whereas the division in Quotient rounds towards zero;
// the two differ for negative values.
int64_t Product(int64_t a, int64_t b) { return (a * b) >> 16; }
int64_t Quotient(int64_t a, int64_t b) { return a * 65536 / b; }

// Nearest integer, ties to even, modulo 2^32; 0 for NaN and infinities.
uint32_t Nearest(double x) {
  if (!std::isfinite(x)) return 0;
  // The remainder fits in 64 bits with its sign, and the unsigned conversion then wraps it: -1
  // becomes 0xFFFFFFFF.
  return static_cast<uint32_t>(static_cast<int64_t>(std::fmod(std::nearbyint(x), 4294967296.0)));
}

// Product and sum stay in double, so the result is rounded to float just once.
float Add(float a, float step, double k) {
  return static_cast<float>(static_cast<double>(a) + static_cast<double>(step) * k);
}

Rgb555 Sum(Rgb555 p, Rgb555 t) {
  int r = ((p >> 10) & 31) + ((t >> 10) & 31), g = ((p >> 5) & 31) + ((t >> 5) & 31), b = (p & 31) + (t & 31);
  return MakeRgb555(r > 31 ? 31 : r, g > 31 ? 31 : g, b > 31 ? 31 : b);
}

// What Rows carries from one row to the next: both edges and the values at the left one. The steps
// ending in 16 are changes over sixteen pixels to the right and hold for the whole triangle.
struct State {
  Rgb555* frame;
  const Rgb555* page;
  bool additive;
  float dU16, dV16, dW16;
  // the edges
  int64_t xLeft, xRight;
  float U, Vv, W;
};

// Divides by W only at block ends sixteen pixels apart and steps linearly between them. Each block
// starts from the exact value, so the remainder lost by the shift does not build up along the row.
void Span(State& s, int64_t y, int64_t xs, int64_t n, float U, float Vv, float W) {
  double r = 1.0 / W;
  uint32_t uStart = Nearest(U * r), vStart = Nearest(Vv * r);
  U += s.dU16;
  Vv += s.dV16;
  W += s.dW16;
  r = 1.0 / W;
  uint32_t uEnd = Nearest(U * r), vEnd = Nearest(Vv * r);
  for (int64_t i = 0; i < n; i += 16) {
    // The unsigned difference wraps and is then read as signed, so a coordinate may run backwards.
    // From 0 to 4096 the step is 256, one texel per pixel.
    int32_t du = static_cast<int32_t>(uEnd - uStart) >> 4, dv = static_cast<int32_t>(vEnd - vStart) >> 4;
    for (int64_t k = 0; k < 16 && i + k < n; ++k) {
      uint32_t u = uStart + static_cast<uint32_t>(k) * static_cast<uint32_t>(du);
      uint32_t v = vStart + static_cast<uint32_t>(k) * static_cast<uint32_t>(dv);
      // Bits 8 to 15 select the texel, so the 256 x 256 page repeats: 65536 lands on column 0
      // again.
      int32_t row = static_cast<int32_t>(v >> 8) & 255, column = static_cast<int32_t>(u >> 8) & 255;
      Rgb555 texel = s.page[row * 256 + column];
      Rgb555& p = s.frame[y * 320 + xs + i + k];
      p = s.additive ? Sum(p, texel) : texel;
    }
    uStart = uEnd;
    vStart = vEnd;
    U += s.dU16;
    Vv += s.dV16;
    W += s.dW16;
    r = 1.0 / W;
    uEnd = Nearest(U * r);
    vEnd = Nearest(Vv * r);
  }
}

struct Steps {
  int64_t left, right;
  float u, v, w;
};

// Draws the rows of one half and returns the row after the last, where the lower half goes on.
// Zero or negative counts draw nothing, and the edges advance even past rows that show no pixel.
int64_t Rows(State& s, int64_t y, int64_t rows, const Steps& st) {
  for (int64_t i = 0; i < rows; ++i, ++y) {
    int64_t xs = Ceil(s.xLeft), xe = Ceil(s.xRight);
    if (xe > 320) xe = 320;
    float U = s.U, Vv = s.Vv, W = s.W;
    if (xs < 0) {
      // Counted in sixteen-pixel units to match the steps: a left edge 8 pixels outside gives k =
      // 0.5. Without this the texture would slide as the triangle leaves the screen.
      double k = (-static_cast<double>(s.xLeft) / 65536.0) / 16.0;
      U = Add(U, s.dU16, k);
      Vv = Add(Vv, s.dV16, k);
      W = Add(W, s.dW16, k);
      xs = 0;
    }
    if (xe > xs) Span(s, y, xs, xe - xs, U, Vv, W);
    s.U += st.u;
    s.Vv += st.v;
    s.W += st.w;
    s.xLeft += st.left;
    s.xRight += st.right;
  }
  return y;
}

}  // namespace

void FillTriangle(Rgb555* frame, const Rgb555* page, const FillVertex (&corners)[3], bool additive) {
  V c[3];
  for (int i = 0; i < 3; ++i) {
    const FillVertex& f = corners[i];
    c[i] = {f.x, f.y, f.u * f.w, f.v * f.w, f.w};
    // A corner with an infinite or NaN product drops the whole triangle.
    if (!std::isfinite(c[i].U) || !std::isfinite(c[i].Vv) || !std::isfinite(c[i].W)) return;
  }
  // 1. by x
  if (c[0].x > c[1].x) std::swap(c[0], c[1]);
  if (c[0].x > c[2].x) std::swap(c[0], c[2]);
  if (c[1].x > c[2].x) std::swap(c[1], c[2]);
  // After the sort the outer two corners bound the triangle in x, so one lying wholly to one side
  // is dropped here.
  if (c[2].x < 0 || c[0].x > 319 * 65536) return;
  // 2. by y
  if (c[0].y > c[1].y) std::swap(c[0], c[1]);
  if (c[0].y > c[2].y) std::swap(c[0], c[2]);
  if (c[1].y > c[2].y) std::swap(c[1], c[2]);
  const V T = c[0], M = c[1], B = c[2];
  if (B.y <= 0 || T.y > 199 * 65536) return;
  // 3.
  int64_t H = B.y - T.y;
  if (H <= 0) return;
  int64_t H1 = M.y - T.y, H2 = B.y - M.y;
  int64_t rows1 = Ceil(M.y) - Ceil(T.y), rows2 = Ceil(B.y) - Ceil(M.y);
  // 4.
  int64_t t = Quotient(H1, H);
  int64_t xLongAtM = T.x + Product(B.x - T.x, t);
  // The sign tells on which side the middle corner lies. With T (10, 0), M (5, 10) and B (30, 20)
  // the long edge is at x = 20 in M's row, so width is 15 and M is on the left. Zero means no
  // area, and d16 divides by it.
  int64_t width = xLongAtM - M.x;
  if (width == 0) return;
  int64_t sLong = Quotient(B.x - T.x, H);
  // 5.
  int64_t s1 = H1 >= 65536 ? Quotient(M.x - T.x, H1) : 0;
  int64_t s2 = H2 >= 65536 ? Quotient(B.x - M.x, H2) : 0;
  // 6.
  auto step = [](float a, float b, int64_t h) {
    return static_cast<float>((static_cast<double>(b) - static_cast<double>(a)) * (65536.0 / static_cast<double>(h)));
  };
  Steps longS = {0, 0, step(T.U, B.U, H), step(T.Vv, B.Vv, H), step(T.W, B.W, H)};
  Steps upperS = {0, 0, 0, 0, 0}, lowerS = {0, 0, 0, 0, 0};
  if (H1 >= 65536) upperS = {0, 0, step(T.U, M.U, H1), step(T.Vv, M.Vv, H1), step(T.W, M.W, H1)};
  if (H2 >= 65536) lowerS = {0, 0, step(M.U, B.U, H2), step(M.Vv, B.Vv, H2), step(M.W, B.W, H2)};
  Steps up, low;
  // Texture values follow the left edge. That is the long edge when M lies to the right, and the
  // two short edges in turn when it lies to the left.
  if (width <= 0) {
    up = {sLong, s1, longS.u, longS.v, longS.w};
    low = {sLong, s2, longS.u, longS.v, longS.w};
  } else {
    up = {s1, sLong, upperS.u, upperS.v, upperS.w};
    low = {s2, sLong, lowerS.u, lowerS.v, lowerS.w};
  }
  // 7.
  auto d16 = [&](float aT, float aM, float aB) {
    // The value on the long edge at M's height less the value at M, over the width in pixels,
    // times 16 (1048576 is 16 x 65536). Difference and width change sign together, so either side
    // works.
    return static_cast<float>(((static_cast<double>(aB) - static_cast<double>(aT)) * (static_cast<double>(t) / 65536.0) +
                               static_cast<double>(aT) - static_cast<double>(aM)) *
                              (1048576.0 / static_cast<double>(width)));
  };
  State s = {frame, page, additive, d16(T.U, M.U, B.U), d16(T.Vv, M.Vv, B.Vv), d16(T.W, M.W, B.W),
             T.x, T.x, T.U, T.Vv, T.W};
  // 8.
  int64_t y = Ceil(T.y);
  // 9.
  if (B.y > 199 * 65536) rows2 = 200 - Ceil(M.y);
  // Cuts the count at row 199. With M below the screen, rows2 has already become zero or negative
  // and the lower half draws nothing.
  if (M.y > 199 * 65536) rows1 = 200 - Ceil(T.y);
  // 10. and 11.
  if (T.y < 0) {
    // Ceil(T.y) is zero or negative here and takes off the rows above the screen: a top at -3.5
    // removes three.
    rows1 += Ceil(T.y);
    y = 0;
    double k = static_cast<double>(-T.y) / 65536.0;
    // The upper half is wholly off screen, so both edges are placed directly at row 0 and only the
    // lower half is drawn.
    if (M.y < 0) {
      rows2 += Ceil(M.y);
      if (rows2 <= 0) return;
      if (width > 0) {
        s.xLeft = M.x + Product(-M.y, s2);
        double km = static_cast<double>(-M.y) / 65536.0;
        s.U = Add(M.U, lowerS.u, km);
        s.Vv = Add(M.Vv, lowerS.v, km);
        s.W = Add(M.W, lowerS.w, km);
        s.xRight = xLongAtM + Product(-M.y, sLong);
      } else {
        s.xLeft = xLongAtM + Product(-M.y, sLong);
        s.U = Add(T.U, longS.u, k);
        s.Vv = Add(T.Vv, longS.v, k);
        s.W = Add(T.W, longS.w, k);
        s.xRight = M.x + Product(-M.y, s2);
      }
      Rows(s, 0, rows2, low);
      return;
    }
    s.xLeft += Product(-T.y, up.left);
    s.xRight += Product(-T.y, up.right);
    s.U = Add(s.U, up.u, k);
    s.Vv = Add(s.Vv, up.v, k);
    s.W = Add(s.W, up.w, k);
  } else if (Ceil(T.y) > 0) {
    // 12.
    int64_t p = Ceil(T.y) * 65536 - T.y;
    double k = static_cast<double>(p) / 65536.0;
    s.xLeft += Product(p, up.left);
    s.xRight += Product(p, up.right);
    s.U = Add(s.U, up.u, k);
    s.Vv = Add(s.Vv, up.v, k);
    s.W = Add(s.W, up.w, k);
  }
  // 13.
  int64_t xShort = M.x;
  float lowerU = M.U, lowerV = M.Vv, lowerW = M.W;
  // The same move for the lower short edge. A replacing fill with at most one lower row skips it
  // and starts from M itself.
  if (additive || rows2 > 1) {
    int64_t pM = Ceil(M.y) * 65536 - M.y;
    double k = static_cast<double>(pM) / 65536.0;
    xShort = M.x + Product(pM, s2);
    lowerU = Add(M.U, lowerS.u, k);
    lowerV = Add(M.Vv, lowerS.v, k);
    lowerW = Add(M.W, lowerS.w, k);
  }
  // 14. to 17.
  y = Rows(s, y, rows1, up);
  // The long edge runs on through M, so only the short edge is replaced. When that is the left
  // one, its texture values come with it.
  if (width <= 0) {
    s.xRight = xShort;
  } else {
    s.xLeft = xShort;
    s.U = lowerU;
    s.Vv = lowerV;
    s.W = lowerW;
  }
  Rows(s, y, rows2, low);
}

}  // namespace ref
