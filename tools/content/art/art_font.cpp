/*
 * Turns strings into coverage masks with FreeType. OpenFontLibrary has to succeed before OpenFont,
 * and fonts are closed before CloseFontLibrary, because FT_Done_FreeType also frees faces still
 * open. TextMask sizes its mask with MeasureText and fills it with DrawText, so those two must
 * advance the pen alike. Both load into the face's one glyph slot, so even a const Font has its
 * face changed.
 */
#include "art_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace {
FT_Face Face(const Font& font) { return static_cast<FT_Face>(font.face); }
}  // namespace

std::string OpenFontLibrary(FontLibrary& lib) {
  FT_Library l = nullptr;
  if (FT_Init_FreeType(&l) != 0) return "cannot start FreeType";
  lib.library = l;
  return {};
}

void CloseFontLibrary(FontLibrary& lib) {
  if (lib.library) FT_Done_FreeType(static_cast<FT_Library>(lib.library));
  lib.library = nullptr;
}

std::string OpenFont(FontLibrary& lib, const std::string& path, int pixelSize, Font& font) {
  FT_Face face = nullptr;
  if (FT_New_Face(static_cast<FT_Library>(lib.library), path.c_str(), 0, &face) != 0)
    return "cannot open font " + path + " (install fonts-dejavu)";
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
    // The caller's font is filled in only after both calls succeed, so the face would leak if not
    // released here.
    FT_Done_Face(face);
    return "font " + path + " has no size " + std::to_string(pixelSize);
  }
  font.face = face;
  font.pixelSize = pixelSize;
  // FreeType metrics count 1/64 pixels; adding 63 rounds up so that no partial row is lost: 717
  // gives 780 >> 6 = 12. Descenders are negative there, hence the sign change.
  font.ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  font.descender = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
  font.lineHeight = static_cast<int>((face->size->metrics.height + 63) >> 6);
  return {};
}

void CloseFont(Font& font) {
  if (font.face) FT_Done_Face(Face(font));
  font.face = nullptr;
}

int MeasureText(const Font& font, const std::string& text, int letterSpacing) {
  FT_Face face = Face(font);
  int width = 0;
  bool first = true;
  for (unsigned char ch : text) {
    if (FT_Load_Char(face, ch, FT_LOAD_DEFAULT) != 0) continue;
    if (!first) width += letterSpacing;
    // Rounds to the nearest pixel, 416/64 = 6.5 becoming 7; DrawText needs the same rounding to
    // stay within the measured width.
    width += static_cast<int>((face->glyph->advance.x + 32) >> 6);
    first = false;
  }
  return width;
}

void DrawText(const Font& font, const std::string& text, int x, int baseline, Mask& into, int letterSpacing) {
  FT_Face face = Face(font);
  int pen = x;
  for (unsigned char ch : text) {
    if (FT_Load_Char(face, ch, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    for (unsigned row = 0; row < bm.rows; ++row) {
      const int y = baseline - g->bitmap_top + static_cast<int>(row);
      if (y < 0 || y >= into.height) continue;
      for (unsigned col = 0; col < bm.width; ++col) {
        const int px = pen + g->bitmap_left + static_cast<int>(col);
        if (px < 0 || px >= into.width) continue;
        // Rows are pitch bytes apart, which may be more than the width.
        const unsigned char c = bm.buffer[static_cast<long>(row) * bm.pitch + static_cast<long>(col)];
        float& d = At(into, px, y);
        d = std::min(1.0f, d + static_cast<float>(c) / 255.0f);
      }
    }
    pen += static_cast<int>((g->advance.x + 32) >> 6) + letterSpacing;
  }
}

Mask TextMask(const Font& font, const std::string& text, int letterSpacing) {
  // Two spare columns each side: italic overhangs and the first glyph's negative bearing.
  Mask m = MakeMask(MeasureText(font, text, letterSpacing) + 4, font.ascender + font.descender);
  DrawText(font, text, 2, font.ascender, m, letterSpacing);
  return m;
}
