// Chrome lettering: the bevelled, sky-reflecting metal of the logo, shared by the title sheet,
// the ring caption and the closing overlay.
#include <algorithm>
#include <cmath>

#include "art.h"
#include "musl/maths.h"

namespace {

// Crops a mask to its inked bounding box (coverage above a trace).
Mask CropToInk(const Mask& m) {
  int x0 = m.width, y0 = m.height, x1 = -1, y1 = -1;
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x)
      if (At(m, x, y) > 0.01f) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return MakeMask(1, 1);
  Mask out = MakeMask(x1 - x0 + 1, y1 - y0 + 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) At(out, x - x0, y - y0) = At(m, x, y);
  return out;
}

// Slants the letters forward: each row moves right by its height above the bottom times `k`,
// sampled with linear interpolation.
Mask Shear(const Mask& m, float k) {
  const int extra = static_cast<int>(std::ceil(k * static_cast<float>(m.height)));
  Mask out = MakeMask(m.width + extra, m.height);
  for (int y = 0; y < m.height; ++y) {
    const float shift = k * static_cast<float>(m.height - 1 - y);
    for (int x = 0; x < out.width; ++x) {
      const float sx = static_cast<float>(x) - shift;
      const int ix = static_cast<int>(std::floor(sx));
      const float f = sx - static_cast<float>(ix);
      At(out, x, y) = AtOr0(m, ix, y) * (1.0f - f) + AtOr0(m, ix + 1, y) * f;
    }
  }
  return out;
}

}  // namespace

Mask LogoMask(ArtContext& ctx, const std::string& text, int pixelSize, int letterSpacing) {
  Font font = LoadFont(ctx, "DejaVuSans-Bold.ttf", pixelSize);
  Mask m = TextMask(font, text, letterSpacing);
  CloseFont(font);
  return CropToInk(Shear(CropToInk(m), 0.18f));
}

void PaintChrome(Image& im, const Mask& shape, int x, int y, float bevelRadius, Rgb glow) {
  const int w = shape.width, h = shape.height;
  // Halo first, outside the letters only: it lights the background around them.
  if (glow.r + glow.g + glow.b > 0.0f) {
    const int r = std::max(2, static_cast<int>(bevelRadius * 1.5f));
    Mask halo = MakeMask(w + 4 * r, h + 4 * r);
    for (int yy = 0; yy < h; ++yy)
      for (int xx = 0; xx < w; ++xx) At(halo, xx + 2 * r, yy + 2 * r) = At(shape, xx, yy);
    BlurMask(halo, r);
    for (int yy = 0; yy < halo.height; ++yy)
      for (int xx = 0; xx < halo.width; ++xx) {
        const float inside = AtOr0(shape, xx - 2 * r, yy - 2 * r);
        At(halo, xx, yy) = std::min(1.0f, At(halo, xx, yy) * 1.6f) * (1.0f - inside);
      }
    AddMask(im, halo, x - 2 * r, y - 2 * r, glow);
  }
  // Bevel: the blurred shape is a height field whose slopes tilt the surface normal.
  Mask height = shape;
  BlurMask(height, std::max(1, static_cast<int>(bevelRadius)));
  // The reflected sky: deep blue above, white at the horizon, then warm earth below it.
  const std::vector<RampStop> sky = {{0.00f, Hex(0x1838a0)}, {0.30f, Hex(0x6cb8ff)}, {0.47f, Hex(0xf4fbff)},
                                     {0.50f, Hex(0x40302c)}, {0.62f, Hex(0xa05c28)}, {0.85f, Hex(0xffd090)},
                                     {1.00f, Hex(0xfff4e0)}};
  const float lx = -0.45f, ly = -0.6f, lz = 0.66f;  // light from the upper left, towards the viewer
  for (int yy = 0; yy < h; ++yy) {
    for (int xx = 0; xx < w; ++xx) {
      const float cover = At(shape, xx, yy);
      if (cover <= 0.0f) continue;
      const float gx = (AtOr0(height, xx + 1, yy) - AtOr0(height, xx - 1, yy)) * 0.5f;
      const float gy = (AtOr0(height, xx, yy + 1) - AtOr0(height, xx, yy - 1)) * 0.5f;
      float nx = -gx * bevelRadius * 1.6f, ny = -gy * bevelRadius * 1.6f, nz = 1.0f;
      const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
      nx /= len;
      ny /= len;
      nz /= len;
      // The reflection's height picks the sky colour; the bevel bends it.
      const float t = Clamp01(static_cast<float>(yy) / static_cast<float>(h) + ny * 0.55f + nx * 0.1f);
      Rgb c = SampleRamp(sky, t);
      const float diffuse = std::max(0.0f, nx * lx + ny * ly + nz * lz);
      // Half vector between light and viewer (0, 0, 1) for the specular highlight.
      float hx = lx, hy = ly, hz = lz + 1.0f;
      const float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
      hx /= hl;
      hy /= hl;
      hz /= hl;
      const float spec = musl::powf(std::max(0.0f, nx * hx + ny * hy + nz * hz), 40.0f);
      c = c * (0.55f + 0.6f * diffuse) + Rgb{1.0f, 1.0f, 1.0f} * (spec * 0.9f);
      // Fine scanlines across the metal: every third row a little darker.
      if ((y + yy) % 3 == 2) c = c * 0.78f;
      Rgb& d = At(im, x + xx, y + yy);
      d = Lerp(d, c, Clamp01(cover));
    }
  }
}
