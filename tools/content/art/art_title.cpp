// The title scene's pictures: the sunset landscape and the sheet holding the chrome logo and
// its shadow mask.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "art.h"
#include "art_noise.h"
#include "musl/maths.h"

namespace {

constexpr int kW = 320, kH = 200;
constexpr int kHorizon = 148;

void PaintSky(Image& im) {
  const std::vector<RampStop> sky = {{0.00f, Hex(0x020010)}, {0.30f, Hex(0x0c0634)}, {0.55f, Hex(0x2a0c5a)},
                                     {0.78f, Hex(0x7a1c64)}, {0.92f, Hex(0xd0483c)}, {1.00f, Hex(0xffa040)}};
  for (int y = 0; y < kHorizon; ++y) {
    const float t = static_cast<float>(y) / static_cast<float>(kHorizon);
    for (int x = 0; x < kW; ++x) {
      Rgb c = SampleRamp(sky, t);
      // Thin nebula clouds in the upper sky.
      const float n = Fbm(static_cast<float>(x) / 48.0f, static_cast<float>(y) / 24.0f, 5, 11u);
      const float neb = SmoothStep(0.52f, 0.85f, n) * (1.0f - t) * 0.5f;
      c = c + Rgb{0.35f, 0.12f, 0.55f} * neb;
      At(im, x, y) = c;
    }
  }
}

void PaintStars(Image& im) {
  Rng rng = MakeRng(1998u);
  for (int i = 0; i < 260; ++i) {
    const float x = NextFloat(rng) * kW, y = NextFloat(rng) * (kHorizon - 30);
    const float b = 0.25f + 0.75f * NextFloat(rng) * NextFloat(rng);
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const float fade = 1.0f - static_cast<float>(iy) / static_cast<float>(kHorizon);
    At(im, ix, iy) = At(im, ix, iy) + Rgb{0.9f, 0.9f, 1.0f} * (b * fade);
    if (b > 0.8f) {
      // The brightest stars get a small cross of light.
      for (int d = 1; d <= 3; ++d) {
        const float k = b * fade * 0.45f / static_cast<float>(d);
        if (ix - d >= 0) At(im, ix - d, iy) = At(im, ix - d, iy) + Rgb{0.7f, 0.8f, 1.0f} * k;
        if (ix + d < kW) At(im, ix + d, iy) = At(im, ix + d, iy) + Rgb{0.7f, 0.8f, 1.0f} * k;
        if (iy - d >= 0) At(im, ix, iy - d) = At(im, ix, iy - d) + Rgb{0.7f, 0.8f, 1.0f} * k;
        if (iy + d < kH) At(im, ix, iy + d) = At(im, ix, iy + d) + Rgb{0.7f, 0.8f, 1.0f} * k;
      }
    }
  }
}

// A ringed gas giant high on the right, lit from the sunset below.
void PaintPlanet(Image& im) {
  const float cx = 268.0f, cy = 40.0f, r = 25.0f;
  const float tilt = -0.32f;
  const float ct = musl::cosf(tilt), st = musl::sinf(tilt);
  auto ringAt = [&](float x, float y, bool front) -> float {
    const float dx = x - cx, dy = y - cy;
    const float u = dx * ct - dy * st, v = (dx * st + dy * ct) * 4.2f;
    const float d = std::sqrt(u * u + v * v) / r;
    if ((v > 0.0f) != front) return 0.0f;
    const float band = SmoothStep(1.3f, 1.4f, d) * (1.0f - SmoothStep(2.05f, 2.15f, d));
    return band * (0.6f + 0.4f * musl::sinf(d * 40.0f));
  };
  for (int y = 0; y < 90; ++y) {
    for (int x = 200; x < kW; ++x) {
      const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
      Rgb& p = At(im, x, y);
      p = p + Rgb{0.75f, 0.6f, 0.5f} * (ringAt(fx, fy, false) * 0.55f);
      const float dx = (fx - cx) / r, dy = (fy - cy) / r;
      const float d2 = dx * dx + dy * dy;
      if (d2 < 1.0f) {
        const float nz = std::sqrt(1.0f - d2);
        const float light = Clamp01(-0.25f * dx + 0.55f * dy + 0.8f * nz);
        const float bands = 0.5f + 0.5f * musl::sinf(dy * 11.0f + Fbm(dx * 3.0f, dy * 9.0f, 3, 5u) * 3.0f);
        const Rgb body = Lerp(Hex(0x603070), Hex(0xf0a070), bands);
        const float edge = SmoothStep(1.0f, 0.94f, d2);
        p = Lerp(p, body * (0.08f + 0.92f * light), edge);
      }
      p = p + Rgb{0.85f, 0.7f, 0.55f} * (ringAt(fx, fy, true) * 0.7f);
    }
  }
}

void PaintSun(Image& im) {
  const float cx = 160.0f, cy = static_cast<float>(kHorizon) + 4.0f, r = 40.0f;
  for (int y = 60; y < kHorizon; ++y) {
    for (int x = 80; x < 240; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
      const float d = std::sqrt(dx * dx + dy * dy);
      Rgb& p = At(im, x, y);
      // Haze around the disc.
      p = p + Hex(0xff6020) * (0.5f * musl::expf(-std::max(0.0f, d - r) / 22.0f));
      if (d < r) {
        const float t = (static_cast<float>(y) - (cy - r)) / r;
        const Rgb disc = Lerp(Hex(0xfff0a0), Hex(0xff3070), Clamp01(t));
        // Horizontal slices cut out of the lower half, widening towards the horizon.
        const float below = static_cast<float>(y) - (cy - r * 0.45f);
        bool cut = false;
        if (below > 0.0f) {
          const float period = 7.0f;
          const float phase = std::fmod(below, period);
          cut = phase < 1.0f + below / 10.0f;
        }
        if (!cut) p = Lerp(p, disc, SmoothStep(r, r - 1.2f, d));
      }
    }
  }
}

void PaintMountains(Image& im) {
  for (int x = 0; x < kW; ++x) {
    const float fx = static_cast<float>(x);
    const float ridge = Fbm(fx / 60.0f, 3.0f, 5, 77u);
    const float far = static_cast<float>(kHorizon) - 6.0f - ridge * 30.0f * (0.6f + 0.4f * std::fabs(fx - 160.0f) / 160.0f);
    const float nearRidge = Fbm(fx / 34.0f, 9.0f, 5, 78u);
    const float near = static_cast<float>(kHorizon) + 1.0f - nearRidge * 16.0f * std::fabs(fx - 160.0f) / 160.0f;
    for (int y = 0; y < kHorizon; ++y) {
      const float fy = static_cast<float>(y);
      Rgb& p = At(im, x, y);
      if (fy >= far) {
        const float rim = musl::expf(-(fy - far) / 1.8f);
        p = Lerp(p, Hex(0x2a0e3c) + Hex(0xff7040) * (rim * 0.6f), 0.85f);
      }
      if (fy >= near) {
        const float rim = musl::expf(-(fy - near) / 1.4f);
        p = Hex(0x0c0418) + Hex(0xff5080) * (rim * 0.5f);
      }
    }
  }
}

// The floor: a dark plain with a glowing perspective grid running to the horizon and the
// sun's reflection.
void PaintGrid(Image& im) {
  const float cx = 160.0f;
  for (int y = kHorizon; y < kH; ++y) {
    const float dy = static_cast<float>(y - kHorizon) + 1.0f;
    const float depth = 60.0f / dy;  // distance of this row from the viewer
    for (int x = 0; x < kW; ++x) {
      const float fx = static_cast<float>(x) + 0.5f;
      const float worldX = (fx - cx) * depth / 18.0f;
      const float gridX = std::fabs(worldX - std::round(worldX));
      const float gridZ = std::fabs(depth - std::round(depth));
      const float widthX = 0.045f * depth, widthZ = 0.05f * depth * depth / 6.0f;
      float line = std::max(SmoothStep(widthX, 0.0f, gridX), SmoothStep(std::max(widthZ, 0.02f), 0.0f, gridZ));
      const float far = Clamp01(dy / 52.0f);
      Rgb c = Lerp(Hex(0x3a1040), Hex(0x06020e), far);
      c = c + Lerp(Hex(0xff60c0), Hex(0x40e0ff), far) * (line * (0.35f + 0.65f * far));
      // The sun's reflection: a rippling vertical streak.
      const float ripple = 0.5f + 0.5f * musl::sinf(static_cast<float>(y) * 1.7f);
      const float streak = musl::expf(-std::fabs(fx - cx) / (14.0f + dy * 0.4f)) * (1.0f - far) * ripple;
      c = c + Hex(0xff7030) * (streak * 0.6f);
      At(im, x, y) = c;
    }
  }
}

}  // namespace

Image PaintTitleBackground() {
  Image im = MakeImage(kW, kH);
  PaintSky(im);
  PaintStars(im);
  PaintPlanet(im);
  PaintSun(im);
  PaintMountains(im);
  PaintGrid(im);
  // A faint CRT touch: every other row a shade darker.
  for (int y = 1; y < kH; y += 2)
    for (int x = 0; x < kW; ++x) At(im, x, y) = At(im, x, y) * 0.9f;
  return im;
}

namespace {

// A four-pointed glint at (x, y) that catches the chrome: drawn on the metal only (the
// letter coverage `shape`, placed at ox, oy), so every bright pixel of the logo casts a shadow.
void AddGlint(Image& im, const Mask& shape, int ox, int oy, int x, int y, int size) {
  auto light = [&](int px, int py, float k) {
    const float cover = AtOr0(shape, px - ox, py - oy);
    if (cover <= 0.0f || px < 0 || py < 0 || px >= im.width || py >= im.height) return;
    At(im, px, py) = At(im, px, py) + Rgb{1.0f, 1.0f, 1.0f} * (k * cover);
  };
  for (int d = -size; d <= size; ++d) {
    const float k = musl::powf(1.0f - static_cast<float>(std::abs(d)) / static_cast<float>(size + 1), 2.0f);
    light(x + d, y, k);
    if (d != 0) light(x, y + d, k);
  }
}

}  // namespace

Image PaintTitleSheet(ArtContext& ctx, const Words& name) {
  constexpr int kLogoW = 210, kLogoH = 70, kMaskW = 230, kMaskH = 91;
  Image sheet = MakeImage(kW, kH);
  // The largest lettering that fits the logo rectangle with room for its halo.
  const Mask shape = FitLogo(ctx, name, 72, 30, kLogoW - 14, kLogoH - 12, "the title's logo");
  const int ox = (kLogoW - shape.width) / 2, oy = (kLogoH - shape.height) / 2;
  // Paint into a logo-sized picture so the halo stays inside the logo rectangle.
  Image logo = MakeImage(kLogoW, kLogoH);
  PaintChrome(logo, shape, ox, oy, 3.0f, Hex(0x3050c0));
  AddGlint(logo, shape, ox, oy, ox + shape.width / 5, oy + 4, 7);
  AddGlint(logo, shape, ox, oy, ox + shape.width * 4 / 5, oy + shape.height / 3, 5);
  // The logo keeps at most 200 colours so that, with the mask's few blue steps, the sheet has
  // fewer than 256 and the pack stores it exactly.
  SnapTo555(logo);
  ReduceColours(logo, 200, true);
  SnapTo555(logo);
  // Keep one black row and column around the edge: the sheet is blended row against row when
  // the logo glides, and nothing of the logo may bleed into the mask below.
  for (int y = 0; y < kLogoH; ++y)
    for (int x = 0; x < kLogoW; ++x)
      if (x > 0 && y > 0 && x < kLogoW - 1 && y < kLogoH - 1) At(sheet, x, y) = At(logo, x, y);

  // The shadow: the letter shapes moved by the drop offset, blurred, darkening to 12 of 30.
  Mask shadow = MakeMask(kMaskW, kMaskH);
  const int sx = ox + 10 + kShadowDropX, sy = oy + 8 + kShadowDropY;
  for (int y = 0; y < shape.height; ++y)
    for (int x = 0; x < shape.width; ++x)
      if (sx + x < kMaskW && sy + y < kMaskH) At(shadow, sx + x, sy + y) = At(shape, x, y);
  BlurMask(shadow, 2);
  for (int y = 0; y < kMaskH; ++y) {
    for (int x = 0; x < kMaskW; ++x) {
      const float dark = Clamp01(At(shadow, x, y));
      // The mask value is the blue field: 30 keeps the background, 12 is the solid shadow.
      const int level = 30 - static_cast<int>(std::lround(dark * 18.0f));
      At(sheet, x, kSheetMaskTop + y) = Rgb{0.0f, 0.0f, static_cast<float>(level * 8 + 4) / 255.0f};
    }
  }
  SnapTo555(sheet);
  // More colours would make the pack's 256-colour reduction merge mask steps.
  const int colours = CountColours(sheet);
  if (colours > 256) throw ArtError{"title sheet: " + std::to_string(colours) + " colours, at most 256 pack exactly"};
  if (ctx.verbose) std::printf("title sheet: %d colours\n", colours);
  return sheet;
}
