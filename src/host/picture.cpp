// The card's screen turned into the host's pixels: a look-up a pixel through the DAC in the
// palette modes, a table (or SSE2) for the direct-colour modes, the font's glyphs in text mode.
#include "host/picture.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "machine/videocard.h"

#if defined(__SSE2__)
#include <emmintrin.h>  // every x86-64 processor has it; Emscripten turns it into WebAssembly SIMD
#endif

namespace {

constexpr int kPictureWidth = 320, kPictureHeight = 200;
constexpr int kPicturePixels = kPictureWidth * kPictureHeight;

// Widen a channel of `bits` (4 to 8) to 8 bits by repeating its top bits below it, so that the
// full level maps to 255: (c << 3) | (c >> 2) for 5 bits, (c << 2) | (c >> 4) for 6 bits.
constexpr uint8_t Widen(unsigned c, int bits) {
  return static_cast<uint8_t>((c << (8 - bits)) | (c >> (2 * bits - 8)));
}
static_assert(Widen(31, 5) == 255 && Widen(16, 5) == 132 && Widen(63, 6) == 255 && Widen(32, 6) == 130);

// A pixel as a 32-bit word in the packing asked for: 00RRGGBBh (the live window's), or the bytes
// R, G, B, 255 in memory (a web canvas's, as the little-endian word FFBBGGRRh).
uint32_t Packed(PixelPacking packing, unsigned red, unsigned green, unsigned blue) {
  static_assert(std::endian::native == std::endian::little);
  if (packing == PixelPacking::Rgba) return 0xFF000000u | blue << 16 | green << 8 | red;
  return red << 16 | green << 8 | blue;
}

void PictureFromIndices(const ScreenState& screen, PixelPacking packing, uint32_t* out) {
  uint32_t colours[256];
  for (int c = 0; c < 256; ++c) {
    const uint8_t* entry = screen.dac + c * 3;
    colours[c] = Packed(packing, Widen(entry[0], 6), Widen(entry[1], 6), Widen(entry[2], 6));
  }
  for (int i = 0; i < kPicturePixels; ++i) out[i] = colours[screen.vgaMemory[i]];
}

// The layout of a direct-colour mode: each mask's size and place in the pixel.
struct ColourLayout {
  int redBits, greenBits, blueBits, redPosition, greenPosition, bluePosition;
  bool operator==(const ColourLayout&) const = default;
};

ColourLayout LayoutOf(const ScreenState& screen) {
  return ColourLayout{screen.redBits,     screen.greenBits,     screen.blueBits,
                      screen.redPosition, screen.greenPosition, screen.bluePosition};
}

// Every 16-bit pixel of the direct-colour layout last shown, widened: one look-up a pixel in
// place of three shifts, masks and widenings (the live window takes 70 pictures a second).
struct DirectColourTable {
  bool filled = false;
  ColourLayout layout{};
  PixelPacking packing = PixelPacking::Xrgb;
  uint32_t packed[65536];
};
DirectColourTable DirectColours;

void FillDirectColours(const ColourLayout& layout, PixelPacking packing) {
  const unsigned redMask = (1u << layout.redBits) - 1, greenMask = (1u << layout.greenBits) - 1,
                 blueMask = (1u << layout.blueBits) - 1;
  for (unsigned pixel = 0; pixel < 65536; ++pixel) {
    DirectColours.packed[pixel] = Packed(packing, Widen((pixel >> layout.redPosition) & redMask, layout.redBits),
                                         Widen((pixel >> layout.greenPosition) & greenMask, layout.greenBits),
                                         Widen((pixel >> layout.bluePosition) & blueMask, layout.blueBits));
  }
  DirectColours.filled = true;
  DirectColours.layout = layout;
  DirectColours.packing = packing;
}

void PictureFromTable(const ScreenState& screen, PixelPacking packing, uint32_t* out) {
  const ColourLayout layout = LayoutOf(screen);
  if (!DirectColours.filled || !(DirectColours.layout == layout) || DirectColours.packing != packing) {
    FillDirectColours(layout, packing);
  }
  for (int i = 0; i < kPicturePixels; ++i) {
    const unsigned pixel = screen.pixels[i * 2] | (screen.pixels[i * 2 + 1] << 8);  // little-endian words
    out[i] = DirectColours.packed[pixel];
  }
}

#if defined(__SSE2__)
// The two layouts the cards offer, 5:5:5 and 5:6:5 (blue at bit 0, red at the top), eight pixels
// at a time: each channel shifted out, masked and widened in 16-bit lanes by Widen's own shifts,
// then the channels interleaved into the packing's words. The shifts are constants, which
// WebAssembly's SIMD needs to be fast.
template <int kGreenBits, bool kRgba>
void PictureFrom16Bit(const uint8_t* memory, uint32_t* out) {
  constexpr int kGreenPosition = 5, kRedPosition = 5 + kGreenBits;
  const __m128i five = _mm_set1_epi16(31), greenMask = _mm_set1_epi16((1 << kGreenBits) - 1);
  const __m128i opaque = _mm_set1_epi16(static_cast<short>(0xFF00));
  for (int i = 0; i < kPicturePixels; i += 8) {
    // Little-endian words, as the card's memory holds them.
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(memory + i * 2));
    const __m128i red = _mm_and_si128(_mm_srli_epi16(pixels, kRedPosition), five);  // 5:5:5's top bit is not red
    const __m128i green = _mm_and_si128(_mm_srli_epi16(pixels, kGreenPosition), greenMask);
    const __m128i blue = _mm_and_si128(pixels, five);
    const __m128i r = _mm_or_si128(_mm_slli_epi16(red, 3), _mm_srli_epi16(red, 2));
    const __m128i g = _mm_or_si128(_mm_slli_epi16(green, 8 - kGreenBits), _mm_srli_epi16(green, 2 * kGreenBits - 8));
    const __m128i b = _mm_or_si128(_mm_slli_epi16(blue, 3), _mm_srli_epi16(blue, 2));
    // The low and high halves of each pixel's word: R | G << 8 and B | FF00h for the bytes
    // R, G, B, 255; B | G << 8 and R for 00RRGGBBh.
    const __m128i low = _mm_or_si128(kRgba ? r : b, _mm_slli_epi16(g, 8));
    const __m128i high = kRgba ? _mm_or_si128(b, opaque) : r;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi16(low, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_unpackhi_epi16(low, high));
  }
}
#endif

void PictureFromDirectColour(const ScreenState& screen, PixelPacking packing, uint32_t* out) {
#if defined(__SSE2__)
  const bool rgba = packing == PixelPacking::Rgba;
  const bool fiveBitEnds = screen.redBits == 5 && screen.blueBits == 5 && screen.bluePosition == 0 &&
                           screen.greenPosition == 5;
  if (fiveBitEnds && screen.greenBits == 5 && screen.redPosition == 10) {
    rgba ? PictureFrom16Bit<5, true>(screen.pixels, out) : PictureFrom16Bit<5, false>(screen.pixels, out);
    return;
  }
  if (fiveBitEnds && screen.greenBits == 6 && screen.redPosition == 11) {
    rgba ? PictureFrom16Bit<6, true>(screen.pixels, out) : PictureFrom16Bit<6, false>(screen.pixels, out);
    return;
  }
#endif
  PictureFromTable(screen, packing, out);
}

// The 16 colours of the text attributes as the VGA's mode 3 palette gives them (brown's green
// halved, as the CGA did).
constexpr std::array<uint32_t, 16> kTextColours{
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

void DrawTextCell(const uint8_t* font, const uint8_t* cell, uint32_t* origin) {
  const uint8_t* glyph = font + std::size_t{cell[0]} * kTextCellHeight;
  const uint32_t foreground = kTextColours[cell[1] & 0x0F], background = kTextColours[(cell[1] >> 4) & 0x07];
  for (int y = 0; y < kTextCellHeight; ++y) {
    uint32_t* line = origin + y * kTextScreenWidth;
    for (int x = 0; x < kTextCellWidth; ++x) line[x] = (glyph[y] & (0x80 >> x)) != 0 ? foreground : background;
  }
}

bool ShowableDirectColour(const ScreenState& screen) {
  auto inRange = [](int bits) { return bits >= 4 && bits <= 8; };
  return screen.bytesPerPixel == 2 && inRange(screen.redBits) && inRange(screen.greenBits) && inRange(screen.blueBits);
}

}  // namespace

bool DisplayedPicturePacked(PixelPacking packing, uint32_t* out) {
  const ScreenState screen = CurrentScreen();
  if (screen.kind == ScreenKind::Text || screen.width != kPictureWidth || screen.height != kPictureHeight) {
    return false;
  }
  if (screen.kind == ScreenKind::Vga256) {
    PictureFromIndices(screen, packing, out);
    return true;
  }
  if (!ShowableDirectColour(screen)) return false;
  PictureFromDirectColour(screen, packing, out);
  return true;
}

bool DisplayedTextPicture(const uint8_t* font, uint32_t* xrgb) {
  const ScreenState screen = CurrentScreen();
  if (screen.kind != ScreenKind::Text) return false;
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const uint8_t* cell = screen.textMemory + (row * kTextColumns + column) * 2;
      DrawTextCell(font, cell, xrgb + row * kTextCellHeight * kTextScreenWidth + column * kTextCellWidth);
    }
  }
  return true;
}

bool DisplayedPictureXrgb(uint32_t* xrgb) { return DisplayedPicturePacked(PixelPacking::Xrgb, xrgb); }

bool DisplayedPicture(uint8_t* rgb888) {
  static uint32_t xrgb[kPicturePixels];
  if (!DisplayedPictureXrgb(xrgb)) return false;
  // One word store a pixel: the word's low three bytes are R, G, B in memory (little-endian), and
  // its top byte lands on the next pixel's red, which the next store writes. The last pixel goes
  // byte by byte, so nothing is written past the picture. (A capture hashes every frame, and
  // three byte stores a pixel cost more than the rest of the frame's bookkeeping.)
  constexpr int kLast = kPicturePixels - 1;
  for (int i = 0; i < kLast; ++i) {
    const uint32_t p = xrgb[i];
    const uint32_t rgb = (p >> 16 & 0xFFu) | (p & 0xFF00u) | (p & 0xFFu) << 16;
    std::memcpy(rgb888 + i * 3, &rgb, sizeof rgb);
  }
  rgb888[kLast * 3 + 0] = static_cast<uint8_t>(xrgb[kLast] >> 16);
  rgb888[kLast * 3 + 1] = static_cast<uint8_t>(xrgb[kLast] >> 8);
  rgb888[kLast * 3 + 2] = static_cast<uint8_t>(xrgb[kLast]);
  return true;
}
