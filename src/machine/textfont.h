#pragma once
// The text mode's character generator: 256 glyphs of 8 x 16 pixels in code page 437 order, a byte
// a row, the leftmost pixel in bit 7. Made at build time by zebfont (tools/content/zebfont.cpp)
// from a console font Debian ships, into the library zeb_textfont, which the live show links.
#include <cstdint>

#include "machine/videocard.h"

extern const uint8_t TextModeFont[kTextFontBytes];
