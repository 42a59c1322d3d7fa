#pragma once
// Text through FreeType: a face at one pixel size, strings measured and rendered into masks.
#include <string>

#include "art_image.h"

struct FontLibrary {
  void* library = nullptr;  // FT_Library; kept opaque so only art_font.cpp sees FreeType
};
struct Font {
  void* face = nullptr;  // FT_Face
  int pixelSize = 0;
  int ascender = 0;   // pixels above the baseline
  int descender = 0;  // pixels below the baseline (positive)
  int lineHeight = 0;
};

// Both return an error text, empty on success.
std::string OpenFontLibrary(FontLibrary& lib);
std::string OpenFont(FontLibrary& lib, const std::string& path, int pixelSize, Font& font);
void CloseFont(Font& font);
void CloseFontLibrary(FontLibrary& lib);

// Width in pixels of the string's advances, letter spacing added between glyphs.
int MeasureText(const Font& font, const std::string& text, int letterSpacing = 0);
// Renders the string with its baseline at row `baseline` and pen start at column x into the mask
// (coverage added, clamped to 1).
void DrawText(const Font& font, const std::string& text, int x, int baseline, Mask& into, int letterSpacing = 0);
// A mask just large enough for the string (ascender + descender rows), pen at 0.
Mask TextMask(const Font& font, const std::string& text, int letterSpacing = 0);
