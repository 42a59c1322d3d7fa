// The ring scene's caption, the closing scene's overlay strips, and the two scene textures.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "art.h"
#include "art_noise.h"
#include "musl/maths.h"

namespace {

constexpr float kTau = 6.2831853f;

void PaintCentredText(Image& im, const Font& f, const std::string& s, int cx, int baseline, Rgb colour, int spacing = 0) {
  Mask m = MakeMask(im.width, im.height);
  DrawText(f, s, cx - MeasureText(f, s, spacing) / 2, baseline, m, spacing);
  // A soft glow of the same colour behind the letters.
  Mask glow = m;
  BlurMask(glow, 2);
  AddMask(im, glow, 0, 0, colour * 0.5f);
  PaintMask(im, m, 0, 0, colour);
}

// A horizontal copper bar over rows y0..y1-1, brightest in its middle.
void CopperBar(Image& im, int y0, int y1, Rgb hot, Rgb cold, float strength) {
  for (int y = y0; y < y1; ++y) {
    const float t = (static_cast<float>(y - y0) + 0.5f) / static_cast<float>(y1 - y0);
    const float k = musl::powf(musl::sinf(t * 3.14159265f), 1.5f);
    const Rgb c = Lerp(cold, hot, k) * (k * strength);
    for (int x = 0; x < im.width; ++x) {
      // Fades out towards both ends of the row.
      const float ex = musl::sinf((static_cast<float>(x) + 0.5f) / static_cast<float>(im.width) * 3.14159265f);
      At(im, x, y) = At(im, x, y) + c * musl::powf(ex, 0.5f);
    }
  }
}

// The competitions' words (split at white space) two spaces apart.
std::string SpacedTwo(const std::string& text) {
  std::string spaced, word;
  std::istringstream in(text);
  while (in >> word) spaced += (spaced.empty() ? "" : "  ") + word;
  return spaced;
}

}  // namespace

Image PaintRingCaption(ArtContext& ctx, const PartyWords& words) {
  constexpr int kW = 132, kH = 100, kShown = 90;
  Image im = MakeImage(kW, kH);
  // A thin frame of light around the shown part.
  for (int x = 2; x < kW - 2; ++x) {
    const float k = musl::sinf(static_cast<float>(x - 2) / static_cast<float>(kW - 4) * 3.14159265f);
    At(im, x, 2) = Hex(0x4080ff) * k;
    At(im, x, kShown - 3) = Hex(0x4080ff) * k;
  }
  // The logo, then three lines under it, in the shown rows.
  constexpr int kLogoTop = 8, kLines = 40;
  const Mask logo = FitLogo(ctx, words.name, 34, 14, kW - 14, kShown - 4 - kLines - kLogoTop, "the ring's caption");
  PaintChrome(im, logo, (kW - logo.width) / 2, kLogoTop, 2.0f, Hex(0x2848b0));
  Font f = LoadFont(ctx, "DejaVuSans-Bold.ttf", 10);
  Font g = LoadFont(ctx, "DejaVuSans.ttf", 9);
  const Words place = Joined({&words.place, &words.country}, " - ");
  // Inside the frame of light, the glow included.
  constexpr int kRoom = kW - 8;
  CheckFits(f, words.dates, 0, kRoom, "the ring's caption");
  CheckFits(g, place, 0, kRoom, "the ring's caption");
  CheckFits(g, words.tagline, 1, kRoom, "the ring's caption");
  const int y = kLogoTop + logo.height;
  PaintCentredText(im, f, words.dates.text, kW / 2, y + 15, Hex(0xffd060));
  PaintCentredText(im, g, place.text, kW / 2, y + 27, Hex(0xa0d0ff));
  PaintCentredText(im, g, words.tagline.text, kW / 2, y + 38, Hex(0xff9070), 1);
  CloseFont(f);
  CloseFont(g);
  SnapTo555(im);
  return im;
}

Image PaintClosingOverlay(ArtContext& ctx, const PartyWords& words) {
  constexpr int kW = 320, kH = 200, kRoom = kW - 8;
  Image im = MakeImage(kW, kH);
  // Top band, rows 30 to 109: the farewell in chrome, pulsing in the show.
  {
    Image band = MakeImage(kW, 80);
    Font f = LoadFont(ctx, "DejaVuSerif-Bold.ttf", 16);
    CheckFits(f, words.farewell, 3, kRoom, "the closing's top band");
    PaintCentredText(band, f, words.farewell.text, kW / 2, 18, Hex(0xa0c8ff), 3);
    CloseFont(f);
    const Mask logo = FitLogo(ctx, words.name, 64, 20, 250, 50, "the closing's top band");
    PaintChrome(band, logo, (kW - logo.width) / 2, 24 + (52 - logo.height) / 2, 3.0f, Hex(0x3050c0));
    for (int y = 1; y < 79; ++y)
      for (int x = 1; x < kW - 1; ++x) At(im, x, 30 + y) = At(band, x, y);
  }
  // Bottom strips: rows 155 to 169, the date and place on a copper bar; rows 170 to 189, the
  // competitions on a blue bar.
  {
    Image strip = MakeImage(kW, 15);
    CopperBar(strip, 0, 15, Hex(0xff9030), Hex(0x601000), 0.55f);
    Font f = LoadFont(ctx, "DejaVuSans-Bold.ttf", 10);
    const Words line = Joined({&words.dates, &words.place, &words.country}, "   *   ");
    CheckFits(f, line, 1, kRoom, "the closing's copper strip");
    PaintCentredText(strip, f, line.text, kW / 2, 11, Hex(0xfff0c0), 1);
    CloseFont(f);
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < kW; ++x) At(im, x, 155 + y) = At(strip, x, y);
  }
  {
    Image strip = MakeImage(kW, 20);
    CopperBar(strip, 1, 19, Hex(0x40a0ff), Hex(0x081860), 0.55f);
    Font f = LoadFont(ctx, "DejaVuSans-Bold.ttf", 10);
    CheckFits(f, words.competitions, 2, kRoom, "the closing's blue strip", SpacedTwo);
    PaintCentredText(strip, f, SpacedTwo(words.competitions.text), kW / 2, 14, Hex(0xe0f8ff), 2);
    CloseFont(f);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < kW; ++x) At(im, x, 170 + y) = At(strip, x, y);
  }
  SnapTo555(im);
  return im;
}

Image PaintRingTexture() {
  // Tech panels: brushed steel plates in a 4 x 4 grid of 64-texel cells, bevelled seams,
  // rivets, vents and a few glowing lights. Every feature repeats every 256 texels.
  constexpr int kS = 256, kCell = 64;
  Image im = MakeImage(kS, kS);
  Rng rng = MakeRng(64u);
  int kinds[4][4];
  for (auto& row : kinds)
    for (int& k : row) k = static_cast<int>(NextU32(rng) % 4u);
  for (int y = 0; y < kS; ++y) {
    for (int x = 0; x < kS; ++x) {
      const int cx = x / kCell, cy = y / kCell, lx = x % kCell, ly = y % kCell;
      const float brushed = Fbm(static_cast<float>(x) / 64.0f, static_cast<float>(y) / 2.0f, 4, 17u, 4, 128);
      const float grime = Fbm(static_cast<float>(x) / 32.0f, static_cast<float>(y) / 32.0f, 4, 18u, 8);
      Rgb c = Lerp(Hex(0x404a5c), Hex(0x8894a8), brushed * 0.7f + grime * 0.3f);
      const int kind = kinds[cy][cx];
      if (kind == 1) c = c * 0.8f + Rgb{0.0f, 0.02f, 0.06f};
      // Bevelled seams: light on the top and left edge of each plate, dark on the others.
      if (lx < 2 || ly < 2) c = c * 1.45f;
      if (lx >= kCell - 2 || ly >= kCell - 2) c = c * 0.35f;
      // Rivets near the corners.
      for (int k = 0; k < 4; ++k) {
        const float rx = (k & 1) ? kCell - 6.5f : 6.5f, ry = (k & 2) ? kCell - 6.5f : 6.5f;
        const float dx = static_cast<float>(lx) + 0.5f - rx, dy = static_cast<float>(ly) + 0.5f - ry;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d < 2.6f) c = Lerp(Hex(0x202430), Hex(0xe0e8f0), Clamp01(0.5f - (dx + dy) * 0.2f));
      }
      // Vents: dark horizontal slots in the middle of some plates.
      if (kind == 2 && lx > 14 && lx < kCell - 14 && ly > 16 && ly < kCell - 16 && (ly % 6) < 3)
        c = (ly % 6 == 0) ? Hex(0x10141c) : Hex(0x05060a);
      // Lights: a glowing cyan lamp in the middle of others.
      if (kind == 3) {
        const float dx = static_cast<float>(lx) - 32.0f, dy = static_cast<float>(ly) - 32.0f;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d < 9.0f) c = Lerp(Hex(0xe0ffff), Hex(0x2090c0), d / 9.0f);
        else c = c + Hex(0x30a0d0) * (0.6f * musl::expf(-(d - 9.0f) / 5.0f));
      }
      At(im, x, y) = c;
    }
  }
  return im;
}

Image PaintClosingTexture() {
  // Marble with a plasma tint: sine veins bent by turbulence, coloured through a violet to gold
  // ramp. Every term has a whole number of periods across the 256 texels, so the texture tiles.
  constexpr int kS = 256;
  Image im = MakeImage(kS, kS);
  const std::vector<RampStop> ramp = {{0.0f, Hex(0x100428)}, {0.35f, Hex(0x4a1070)}, {0.6f, Hex(0xc03c80)},
                                      {0.8f, Hex(0xffb040)}, {0.93f, Hex(0xfff4d0)}, {1.0f, Hex(0xffffff)}};
  for (int y = 0; y < kS; ++y) {
    for (int x = 0; x < kS; ++x) {
      const float u = static_cast<float>(x) / kS, v = static_cast<float>(y) / kS;
      const float turb = Fbm(u * 4.0f, v * 4.0f, 5, 23u, 4);
      const float veins = 0.5f + 0.5f * musl::sinf(kTau * (u * 2.0f + v * 1.0f) + turb * 9.0f);
      const float plasma = 0.5f + 0.25f * musl::sinf(kTau * u * 3.0f) + 0.25f * musl::sinf(kTau * (v * 2.0f + u));
      const float t = Clamp01(musl::powf(veins, 3.0f) * 0.75f + plasma * 0.35f);
      At(im, x, y) = SampleRamp(ramp, t);
    }
  }
  return im;
}
