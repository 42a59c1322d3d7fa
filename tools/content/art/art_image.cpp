/*
 * Fills, blends, blurs and quantises float pictures and masks stored row by row, then writes
 * pictures out as PNG. The blending leaves channels unclamped, so added light can exceed 1 and
 * stays in the float picture until ToByte cuts it off. SnapTo555, CountColours and WritePng all go
 * through ToByte, so the count matches the colours that reach the file. The two mask painters
 * share one clipped walk, which lets a shape hang over any edge of the picture.
 */
#include "art_image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

Image MakeImage(int width, int height) {
  Image im;
  im.width = width;
  im.height = height;
  im.px.assign(static_cast<size_t>(width) * static_cast<size_t>(height), Rgb{});
  return im;
}

Mask MakeMask(int width, int height) {
  Mask m;
  m.width = width;
  m.height = height;
  m.v.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0.0f);
  return m;
}

float AtOr0(const Mask& m, int x, int y) {
  if (x < 0 || y < 0 || x >= m.width || y >= m.height) return 0.0f;
  return At(m, x, y);
}

Rgb Lerp(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The edges must differ, since their distance is the divisor. With e0 above e1 the curve falls
// instead of rising: edges 1.0 and 0.94 give 0 at 1.0, 0.5 at 0.97 and 1 at 0.94.
float SmoothStep(float e0, float e1, float x) {
  const float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3.0f - 2.0f * t);
}

Rgb Hex(uint32_t rgb) {
  return {static_cast<float>((rgb >> 16) & 255u) / 255.0f, static_cast<float>((rgb >> 8) & 255u) / 255.0f,
          static_cast<float>(rgb & 255u) / 255.0f};
}

// Expects the stops sorted by position; outside their range the end colours hold, and an empty
// ramp gives black.
Rgb SampleRamp(const std::vector<RampStop>& stops, float t) {
  if (stops.empty()) return {};
  if (t <= stops.front().at) return stops.front().colour;
  for (size_t i = 1; i < stops.size(); ++i) {
    // The first stop at or above t closes the segment. With stops at 0.25 and 0.5, t = 0.3 blends
    // 0.05 / 0.25 = 0.2 of the way to the second.
    if (t <= stops[i].at) {
      const float span = stops[i].at - stops[i - 1].at;
      const float f = span > 0.0f ? (t - stops[i - 1].at) / span : 1.0f;
      return Lerp(stops[i - 1].colour, stops[i].colour, f);
    }
  }
  return stops.back().colour;
}

namespace {

// Calls blend(pixel, coverage) for every pixel of `im` under `mask` placed at (x, y) whose
// coverage `cover(mask value)` is above zero: the one walk both mask painters share.
template <typename Cover, typename Blend>
void EachMaskedPixel(Image& im, const Mask& mask, int x, int y, Cover cover, Blend blend) {
  for (int my = 0; my < mask.height; ++my) {
    const int py = y + my;
    // Clipping is done per row and per pixel, so x and y may be negative or the mask larger than
    // the picture.
    if (py < 0 || py >= im.height) continue;
    for (int mx = 0; mx < mask.width; ++mx) {
      const int px = x + mx;
      if (px < 0 || px >= im.width) continue;
      const float a = cover(At(mask, mx, my));
      if (a <= 0.0f) continue;
      blend(At(im, px, py), a);
    }
  }
}

}  // namespace

// Coverage is clamped before opacity is applied, because a mask value above 1 would carry Lerp
// past the target colour.
void PaintMask(Image& im, const Mask& mask, int x, int y, Rgb colour, float opacity) {
  EachMaskedPixel(
      im, mask, x, y, [opacity](float m) { return Clamp01(m) * opacity; },
      [colour](Rgb& d, float a) { d = Lerp(d, colour, a); });
}

// Mask values above 1 are kept here, so they add more than the full colour; zero and negative ones
// are skipped by the walk.
void AddMask(Image& im, const Mask& mask, int x, int y, Rgb colour) {
  EachMaskedPixel(
      im, mask, x, y, [](float m) { return m; }, [colour](Rgb& d, float a) { d = d + colour * a; });
}

void DrawLineAdd(Image& im, float x0, float y0, float x1, float y1, Rgb colour) {
  // Sampled at quarter-pixel steps with bilinear splatting: soft, even lines.
  const float len = std::max(std::fabs(x1 - x0), std::fabs(y1 - y0));
  const int steps = std::max(1, static_cast<int>(std::min(len * 4.0f, 100000.0f)));
  // About four samples fall on each pixel of the longer axis, so a quarter each adds up to roughly
  // one full colour per pixel.
  const float w = 1.0f / 4.0f;
  for (int i = 0; i <= steps; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    const float x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t;
    // Points up to one pixel left of or above the picture are kept, because their right or lower
    // neighbour can still lie inside.
    if (!(x > -1.0f && y > -1.0f && x < static_cast<float>(im.width) && y < static_cast<float>(im.height))) continue;
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
    // The four weights sum to 1: fx = 0.25 and fy = 0.5 give 0.375, 0.125, 0.375 and 0.125.
    const float wts[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    const int xs[4] = {ix, ix + 1, ix, ix + 1}, ys[4] = {iy, iy, iy + 1, iy + 1};
    for (int k = 0; k < 4; ++k) {
      if (xs[k] < 0 || ys[k] < 0 || xs[k] >= im.width || ys[k] >= im.height) continue;
      At(im, xs[k], ys[k]) = At(im, xs[k], ys[k]) + colour * (wts[k] * w);
    }
  }
}

namespace {

// One pass of a box filter of width 2r+1 along a line of n values spaced `step` apart;
// outside values count as 0 (masks) so shapes fade at the borders.
template <typename T>
void BoxLine(T* data, int n, size_t step, int r, std::vector<T>& tmp) {
  // Results go to a separate line because later sums still need the unfiltered neighbours.
  tmp.assign(static_cast<size_t>(n), T{});
  const float k = 1.0f / static_cast<float>(2 * r + 1);
  for (int i = 0; i < n; ++i) {
    T sum{};
    for (int j = i - r; j <= i + r; ++j) {
      if (j < 0 || j >= n) continue;
      sum = sum + data[static_cast<size_t>(j) * step];
    }
    tmp[static_cast<size_t>(i)] = sum * k;
  }
  for (int i = 0; i < n; ++i) data[static_cast<size_t>(i) * step] = tmp[static_cast<size_t>(i)];
}

template <typename T>
void Blur2D(T* data, int width, int height, int radius) {
  if (radius <= 0) return;
  std::vector<T> tmp;
  // Each pass reaches `radius` further, so radius 2 spreads a value up to 6 pixels. Columns are
  // filtered by stepping a whole row width at a time.
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < height; ++y) BoxLine(data + static_cast<size_t>(y) * static_cast<size_t>(width), width, 1, radius, tmp);
    for (int x = 0; x < width; ++x) BoxLine(data + x, height, static_cast<size_t>(width), radius, tmp);
  }
}

}  // namespace

void BlurMask(Mask& m, int radius) { Blur2D(m.v.data(), m.width, m.height, radius); }

uint8_t ToByte(float v) {
  const float c = Clamp01(v) * 255.0f + 0.5f;
  return static_cast<uint8_t>(std::min(255.0f, c));
}

namespace {
// The 8-bit value written for a 5-bit step: the middle of the step, except that step 0 stays
// exactly 0 (black is the transparent colour of the additive pictures) and step 31 is 255.
float SnapChannel(float v) {
  // For example 0.5 becomes byte 128, step 16, and is written as 132. Since 132 falls in step 16
  // again, snapping twice changes nothing.
  const int c5 = ToByte(v) >> 3;
  const int out = c5 == 0 ? 0 : (c5 == 31 ? 255 : c5 * 8 + 4);
  return static_cast<float>(out) / 255.0f;
}
}  // namespace

void SnapTo555(Image& im) {
  for (Rgb& p : im.px) p = {SnapChannel(p.r), SnapChannel(p.g), SnapChannel(p.b)};
}

int CountColours(const Image& im) {
  std::unordered_set<uint32_t> seen;
  for (const Rgb& p : im.px)
    seen.insert(static_cast<uint32_t>(ToByte(p.r)) << 16 | static_cast<uint32_t>(ToByte(p.g)) << 8 | ToByte(p.b));
  return static_cast<int>(seen.size());
}

std::string WritePng(const Image& im, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "cannot create " + path;
  // With null handlers libpng keeps its default error routine, which jumps back to the setjmp
  // point below.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return "out of memory writing " + path;
  }
  // Allocated before setjmp so that an error jump does not skip its construction or destructor.
  std::vector<uint8_t> row(static_cast<size_t>(im.width) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return "libpng failed writing " + path;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(im.width), static_cast<png_uint_32>(im.height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < im.height; ++y) {
    for (int x = 0; x < im.width; ++x) {
      const Rgb& p = At(im, x, y);
      row[static_cast<size_t>(x) * 3 + 0] = ToByte(p.r);
      row[static_cast<size_t>(x) * 3 + 1] = ToByte(p.g);
      row[static_cast<size_t>(x) * 3 + 2] = ToByte(p.b);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes the buffered bytes, so a full disk may only show up here.
  if (std::fclose(f) != 0) return "cannot finish " + path;
  return {};
}
