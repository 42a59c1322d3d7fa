// The show's icon: the title's chrome lettering, "ZEB" over "'98", on the deep blue of the
// title's sky, so that the show is known by its own logo among the other programs. One painter
// for every size the desktops and Windows ask for; each size is painted, not scaled, so the
// small ones stay sharp.
#include "art.h"

#include <algorithm>

namespace {

// The largest lettering of `text` that fits width x height.
Mask FitLettering(ArtContext& ctx, const std::string& text, int width, int height) {
  for (int size = std::max(48, height * 2); size > 4; --size) {
    Mask shape = LogoMask(ctx, text, size, -1);
    if (shape.width <= width && shape.height <= height) return shape;
  }
  throw ArtError{"the icon has no room for '" + text + "'"};
}

}  // namespace

Image PaintIcon(ArtContext& ctx, int size) {
  Image icon = MakeImage(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      At(icon, x, y) = Lerp(Hex(0x183080), Hex(0x04061a), static_cast<float>(y) / static_cast<float>(size - 1));
  // The margins and the bevel were drawn for 64 pixels; other sizes scale them, at least one
  // pixel of margin.
  const auto scaled = [size](int pixels) { return std::max(1, pixels * size / 64); };
  const float bevel = std::max(0.75f, 1.5f * static_cast<float>(size) / 64.0f);
  const Mask top = FitLettering(ctx, "ZEB", size - scaled(6), size / 2 - scaled(4));
  const Mask bottom = FitLettering(ctx, "'98", size - scaled(14), size / 2 - scaled(6));
  PaintChrome(icon, top, (size - top.width) / 2, scaled(3), bevel, Hex(0x3050c0));
  PaintChrome(icon, bottom, (size - bottom.width) / 2, size / 2 + scaled(2), bevel, Hex(0x3050c0));
  return icon;
}
