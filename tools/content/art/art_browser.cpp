// The invitation browser's background and its left panel with the F-key legend.
#include <algorithm>
#include <cmath>

#include "art.h"
#include "art_noise.h"
#include "musl/maths.h"

namespace {
constexpr int kW = 320, kH = 200;
constexpr int kWindowX = 110, kWindowW = 200;  // where the text column is added
}  // namespace

Image PaintBrowserBackground() {
  Image im = MakeImage(kW, kH);
  // Deep blue-black, a dim violet nebula, and a little warmth low on the left where the
  // panel sits; the text window stays darkest so the added text reads.
  for (int y = 0; y < kH; ++y) {
    const float fy = static_cast<float>(y) / kH;
    for (int x = 0; x < kW; ++x) {
      const float fx = static_cast<float>(x) / kW;
      Rgb c = Lerp(Hex(0x04061c), Hex(0x0a0214), fy);
      const float n = Fbm(static_cast<float>(x) / 70.0f, static_cast<float>(y) / 45.0f, 5, 31u);
      const float neb = SmoothStep(0.45f, 0.8f, n);
      c = c + Lerp(Hex(0x18104a), Hex(0x300a30), fx) * (neb * 0.8f);
      const float inWindow = (x >= kWindowX - 2 && x < kWindowX + kWindowW + 2) ? 0.55f : 1.0f;
      At(im, x, y) = c * inWindow;
    }
  }
  // A faint perspective floor grid under everything, vanishing at the upper middle.
  // The rays start a little below the vanishing point so they do not pile up into a spark.
  for (int i = -12; i <= 12; ++i) {
    const float bx = 160.0f + static_cast<float>(i) * 100.0f;
    const float sx = 160.0f + (bx - 160.0f) * 0.12f, sy = 70.0f + 130.0f * 0.12f;
    DrawLineAdd(im, sx, sy, bx, 200.0f, Hex(0x102040) * 0.7f);
  }
  // A violet glow along the horizon.
  for (int y = 40; y < 110; ++y)
    for (int x = 0; x < kW; ++x) {
      const float d = std::fabs(static_cast<float>(y) - 72.0f) / 14.0f;
      At(im, x, y) = At(im, x, y) + Hex(0x301850) * (0.5f * musl::expf(-d * d));
    }
  for (int k = 1; k < 12; ++k) {
    const float y = 70.0f + 130.0f * (1.0f - 1.0f / (1.0f + static_cast<float>(k) * 0.35f)) * 1.35f;
    if (y < 200.0f) DrawLineAdd(im, 0.0f, y, 319.0f, y, Hex(0x102040) * 0.6f);
  }
  // Stars, sparse and dim.
  Rng rng = MakeRng(4u);
  for (int i = 0; i < 90; ++i) {
    const int x = static_cast<int>(NextFloat(rng) * kW), y = static_cast<int>(NextFloat(rng) * 90.0f);
    At(im, x, y) = At(im, x, y) + Rgb{0.5f, 0.55f, 0.7f} * (0.2f + 0.5f * NextFloat(rng));
  }
  // The text window's frame: thin blue lines just outside it, bright corners.
  for (int y = 0; y < kH; ++y) {
    const float k = 0.5f + 0.5f * musl::sinf(static_cast<float>(y) * 0.05f);
    At(im, kWindowX - 2, y) = At(im, kWindowX - 2, y) + Hex(0x2050b0) * (0.4f + 0.3f * k);
    At(im, kWindowX + kWindowW + 1, y) = At(im, kWindowX + kWindowW + 1, y) + Hex(0x2050b0) * (0.4f + 0.3f * k);
  }
  // Right margin: a column of copper bars.
  for (int y = 0; y < kH; ++y) {
    const float phase = std::fmod(static_cast<float>(y), 25.0f) / 25.0f;
    const float bar = musl::powf(musl::sinf(phase * 3.14159265f), 3.0f);
    for (int x = kWindowX + kWindowW + 3; x < kW; ++x) At(im, x, y) = At(im, x, y) + Hex(0x803010) * (bar * 0.5f);
  }
  // Scanlines.
  for (int y = 1; y < kH; y += 2)
    for (int x = 0; x < kW; ++x) At(im, x, y) = At(im, x, y) * 0.82f;
  return im;
}

namespace {

// A key cap: a bevelled dark-blue box with a bright rim, the key's name in white.
void DrawKeyCap(Image& im, const Font& font, const std::string& label, int x, int y, int w, int h) {
  for (int yy = 0; yy < h; ++yy) {
    for (int xx = 0; xx < w; ++xx) {
      const float t = static_cast<float>(yy) / static_cast<float>(h - 1);
      Rgb c = Lerp(Hex(0x3050a0), Hex(0x101838), t);
      if (yy == 0 || xx == 0) c = Hex(0xa0c0ff);
      if (yy == h - 1 || xx == w - 1) c = Hex(0x203060);
      At(im, x + xx, y + yy) = c;
    }
  }
  Mask m = MakeMask(w, h);
  const int tw = MeasureText(font, label);
  DrawText(font, label, (w - tw) / 2, (h + font.ascender - font.descender) / 2, m);
  PaintMask(im, m, x, y, Hex(0xffffff));
}

}  // namespace

Image PaintBrowserPanel(ArtContext& ctx, const PartyWords& words, const Invitation& inv) {
  constexpr int kPW = 180, kContentW = 106;
  Image im = MakeImage(kPW, kH);
  // The panel's body: a dark metal strip with a bright edge on the right.
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kContentW - 4; ++x) {
      const float n = Fbm(static_cast<float>(x) / 30.0f, static_cast<float>(y) / 3.0f, 3, 9u);
      At(im, x, y) = Lerp(Hex(0x0c1020), Hex(0x1c2038), n) * (y % 2 ? 0.8f : 1.0f);
    }
    const float k = 0.6f + 0.4f * musl::sinf(static_cast<float>(y) * 0.09f);
    At(im, kContentW - 4, y) = Hex(0x6090ff) * k;
    At(im, kContentW - 3, y) = Hex(0x3050c0) * k;
    At(im, kContentW - 2, y) = Hex(0x101840) * k;
  }
  // Small chrome logo at the top; the dates, the place, the legend and the help lines fill the
  // rows under it.
  constexpr int kLogoTop = 8, kBelowLogo = 36 + kSectionCount * 12 + 9 + 20;
  const Mask logo = FitLogo(ctx, words.name, 30, 12, kContentW - 16, kH - kLogoTop - kBelowLogo, "the browser's panel");
  PaintChrome(im, logo, (kContentW - 4 - logo.width) / 2, 8, 1.5f, Hex(0x2040a0));

  Font small = LoadFont(ctx, "DejaVuSans-Bold.ttf", 9);
  Font label = LoadFont(ctx, "DejaVuSans-Bold.ttf", 9);
  Font tiny = LoadFont(ctx, "DejaVuSans.ttf", 8);
  auto centred = [&](const Font& f, const std::string& s, int baseline, Rgb colour) {
    Mask m = MakeMask(kContentW - 4, kH);
    DrawText(f, s, (kContentW - 4 - MeasureText(f, s)) / 2, baseline, m);
    PaintMask(im, m, 0, 0, colour);
  };
  const Words place = Joined({&words.place, &words.country}, "  *  ");
  CheckFits(small, words.dates, 0, kContentW - 8, "the browser's panel");
  CheckFits(tiny, place, 0, kContentW - 8, "the browser's panel");
  const int logoBottom = kLogoTop + logo.height;
  centred(small, words.dates.text, logoBottom + 13, Hex(0xffd060));
  centred(tiny, place.text, logoBottom + 24, Hex(0x90c0ff));
  // A copper rule under the heading.
  for (int x = 6; x < kContentW - 10; ++x) {
    const float k = musl::sinf(static_cast<float>(x - 6) / static_cast<float>(kContentW - 16) * 3.14159265f);
    At(im, x, logoBottom + 29) = Hex(0xff9030) * k;
    At(im, x, logoBottom + 30) = Hex(0x802000) * k;
  }
  // The legend: one key cap and section name per F key.
  const int top = logoBottom + 36, step = 12;
  constexpr int kNameX = 30;
  for (int i = 0; i < kSectionCount; ++i) {
    const int y = top + i * step;
    DrawKeyCap(im, label, KeyName(i), 6, y, 19, 11);
    const InvitationSection& s = inv.sections[static_cast<size_t>(i)];
    // The name ends before the panel's bright edge.
    CheckFits(label, Words{s.panelName, inv.file, s.sourceLine, "the panel name of section " + KeyName(i)}, 0,
              kContentW - 6 - kNameX, "the browser panel's legend");
    Mask m = MakeMask(kContentW, kH);
    DrawText(label, s.panelName, kNameX, y + 9, m);
    PaintMask(im, m, 0, 0, i % 2 ? Hex(0xa0e0ff) : Hex(0xe0f4ff));
  }
  const int help = top + kSectionCount * step + 9;
  centred(tiny, "ARROWS  PGUP  PGDN", help, Hex(0x8090b0));
  centred(tiny, "HOME  END  MOUSE", help + 9, Hex(0x8090b0));
  centred(tiny, "ESC  ENDS THE SHOW", help + 18, Hex(0xc07050));
  CloseFont(small);
  CloseFont(label);
  CloseFont(tiny);
  SnapTo555(im);
  return im;
}
