#pragma once
// The card's screen as the host shows it: the emulated card keeps modes, memory and the DAC
// (machine/videocard.h); turning what it shows into pixels for a window, a page's canvas or a
// capture is the host's side.
#include <cstdint>

// The displayed picture as 320 x 200 RGB888, rows top to bottom. The 15-bit mode widens each
// 5-bit channel c to (c << 3) | (c >> 2), mode 13h each 6-bit DAC level v to (v << 2) | (v >> 4).
// Returns false in text mode and in modes of another size (nothing is written).
bool DisplayedPicture(uint8_t* rgb888);
// The same picture as 32-bit pixels 00RRGGBBh, the live window's format.
bool DisplayedPictureXrgb(uint32_t* xrgb);
// The same picture as 32-bit pixels in the packing asked for: Xrgb as above, or Rgba, whose
// bytes in memory are R, G, B, 255 (a web canvas's ImageData).
enum class PixelPacking : uint8_t { Xrgb, Rgba };
bool DisplayedPicturePacked(PixelPacking packing, uint32_t* out);
// The text screen as kTextScreenWidth x kTextScreenHeight pixels 00RRGGBBh, each cell's glyph
// from `font` (256 glyphs of 16 rows, a byte a row, the leftmost pixel in bit 7) in the 16
// colours of the attribute's low nibble on the 8 of bits 4-6 (bit 7, blink, shown steady).
// Returns false outside text mode (nothing is written).
bool DisplayedTextPicture(const uint8_t* font, uint32_t* xrgb);
