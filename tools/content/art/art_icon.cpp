// The menu's icon: the title's chrome lettering, "ZEB" over "'98", on the deep blue of the
// title's sky, so that the show is known by its own logo among the other programs.
#include "art.h"

namespace {

constexpr int kIconSize = 64;

// The largest lettering of `text` that fits width x height.
Mask FitLettering(ArtContext& ctx, const std::string& text, int width, int height) {
  for (int size = 48; size > 8; --size) {
    Mask shape = LogoMask(ctx, text, size, -1);
    if (shape.width <= width && shape.height <= height) return shape;
  }
  throw ArtError{"the icon has no room for '" + text + "'"};
}

}  // namespace

Image PaintIcon(ArtContext& ctx) {
  Image icon = MakeImage(kIconSize, kIconSize);
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < kIconSize; ++x)
      At(icon, x, y) = Lerp(Hex(0x183080), Hex(0x04061a), static_cast<float>(y) / (kIconSize - 1));
  const Mask top = FitLettering(ctx, "ZEB", kIconSize - 6, kIconSize / 2 - 4);
  const Mask bottom = FitLettering(ctx, "'98", kIconSize - 14, kIconSize / 2 - 6);
  PaintChrome(icon, top, (kIconSize - top.width) / 2, 3, 1.5f, Hex(0x3050c0));
  PaintChrome(icon, bottom, (kIconSize - bottom.width) / 2, kIconSize / 2 + 2, 1.5f, Hex(0x3050c0));
  return icon;
}
