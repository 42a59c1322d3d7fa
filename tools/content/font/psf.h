#pragma once
// The PC Screen Font files of the Linux console (PSF 1 and 2, with their Unicode tables), read
// into the text mode's character generator: 256 glyphs of 8 x 16 in code page 437 order.
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kPsfGlyphWidth = 8;
inline constexpr int kPsfGlyphHeight = 16;

struct CodePageFont {
  std::vector<uint8_t> glyphs;   // 256 x 16 bytes, a byte a row, the leftmost pixel in bit 7
  std::vector<int> unmapped;     // the code page's bytes the font has no glyph for (left blank)
};

// `file` is a whole PSF file. The font must be 8 x 16 and have a Unicode table; each byte of code
// page 437 takes the glyph its character (Cp437ToUtf8's) is listed for. Every size and offset is
// checked against the file. Returns false with `error` set when the file is no such font.
bool ReadCodePageFont(const std::vector<uint8_t>& file, CodePageFont* font, std::string* error);
