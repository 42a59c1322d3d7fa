// PSF 1 (magic 36h 04h, a mode byte, the glyph height; 16-bit Unicode table entries) and PSF 2
// (magic 72h B5h 4Ah 86h, a header of 32-bit fields; UTF-8 table entries). In both tables each
// glyph's entry lists its characters, then its character sequences (after FFFEh / FEh), and ends
// with FFFFh / FFh; the sequences are of no use to a single code page byte.
#include "font/psf.h"

#include <cstring>
#include <map>
#include <string_view>

#include "machine/console.h"

namespace {

constexpr std::size_t kPsf1HeaderSize = 4;
constexpr std::size_t kPsf2HeaderSize = 32;
// With the 16-byte glyphs CheckLayout insists on, this limits the glyph data to 1 MiB.
constexpr uint32_t kMaxGlyphs = 65536;

// Filled in two steps: the header readers copy what the file claims and leave `tableAt` at 0, then
// CheckLayout tests those claims and sets `tableAt`. The table readers may run only after that.
struct Layout {
  std::size_t glyphsAt = 0;
  uint32_t count = 0;
  std::size_t glyphBytes = 0;
  uint32_t width = 0, height = 0;
  std::size_t tableAt = 0;
  bool psf2 = false;
};

// Does no bounds check: the caller must know that `at` + 3 lies inside the file.
uint32_t Le32(const std::vector<uint8_t>& file, std::size_t at) {
  return uint32_t{file[at]} | uint32_t{file[at + 1]} << 8 | uint32_t{file[at + 2]} << 16 | uint32_t{file[at + 3]} << 24;
}

// The caller has already made sure of the four header bytes. Byte 3 serves as both height and
// bytes per glyph, since a row 8 pixels wide is one byte.
bool ReadPsf1Layout(const std::vector<uint8_t>& file, Layout* layout, std::string* error) {
  const uint8_t mode = file[2];
  if ((mode & 0x02) == 0) {
    *error = "the font has no Unicode table";
    return false;
  }
  *layout = Layout{kPsf1HeaderSize, (mode & 0x01) != 0 ? 512u : 256u, file[3], kPsfGlyphWidth, file[3], 0, false};
  return true;
}

bool ReadPsf2Layout(const std::vector<uint8_t>& file, Layout* layout, std::string* error) {
  // Must come before the Le32 calls, which read up to byte 31.
  if (file.size() < kPsf2HeaderSize) {
    *error = "the PSF 2 header is cut short";
    return false;
  }
  const uint32_t headerSize = Le32(file, 8), flags = Le32(file, 12), count = Le32(file, 16);
  const uint32_t glyphBytes = Le32(file, 20), height = Le32(file, 24), width = Le32(file, 28);
  if ((flags & 1) == 0) {
    *error = "the font has no Unicode table";
    return false;
  }
  // Glyphs start where the header says it ends, so a header longer than 32 bytes is accepted and
  // its extra bytes are skipped.
  if (headerSize < kPsf2HeaderSize || headerSize > file.size()) {
    *error = "the PSF 2 header's size is out of the file";
    return false;
  }
  *layout = Layout{headerSize, count, glyphBytes, width, height, 0, true};
  return true;
}

bool CheckLayout(const std::vector<uint8_t>& file, Layout* layout, std::string* error) {
  if (layout->width != kPsfGlyphWidth || layout->height != kPsfGlyphHeight) {
    *error = "the font's glyphs are " + std::to_string(layout->width) + " x " + std::to_string(layout->height) +
             "; the text screen's cells are 8 x 16";
    return false;
  }
  // ReadCodePageFont copies exactly 16 bytes per glyph and relies on this.
  if (layout->glyphBytes != kPsfGlyphHeight) {
    *error = "the font's glyphs are not 16 bytes each";
    return false;
  }
  if (layout->count == 0 || layout->count > kMaxGlyphs) {
    *error = "the font's glyph count is out of range";
    return false;
  }
  // Summed in 64 bits so that a large count cannot wrap past the check. A 256-glyph PSF 1 file
  // gives 4 + 256 x 16 = 4100, which is also where its table starts.
  const uint64_t end = uint64_t{layout->glyphsAt} + uint64_t{layout->count} * layout->glyphBytes;
  if (end > file.size()) {
    *error = "the font's glyphs run past the end of the file";
    return false;
  }
  layout->tableAt = static_cast<std::size_t>(end);
  return true;
}

// One UTF-8 character at `at` (which moves past it); false when the bytes are no such character.
bool DecodeUtf8(const uint8_t* bytes, std::size_t size, std::size_t* at, uint32_t* codePoint) {
  // The caller must make sure that `*at` is below `size`.
  const uint8_t lead = bytes[*at];
  // A continuation byte (80h to BFh) or a lead of F8h and above gets length 0 and is refused.
  const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x06 ? 2 : (lead >> 4) == 0x0E ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || *at + static_cast<std::size_t>(length) > size) return false;
  // The shift leaves the lead byte's payload bits: 1Fh for two bytes, 0Fh for three, 07h for four.
  // C3h A9h gives 3, then 3 x 64 + 29h = E9h.
  uint32_t value = length == 1 ? lead : lead & (0x7Fu >> length);
  for (int i = 1; i < length; ++i) {
    const uint8_t next = bytes[*at + static_cast<std::size_t>(i)];
    if ((next & 0xC0) != 0x80) return false;
    value = value << 6 | (next & 0x3Fu);
  }
  *at += static_cast<std::size_t>(length);
  *codePoint = value;
  return true;
}

// Character to glyph, the first glyph listing a character keeping it.
using CharacterMap = std::map<uint32_t, uint32_t>;

bool ReadPsf1Table(const std::vector<uint8_t>& file, const Layout& layout, CharacterMap* map, std::string* error) {
  std::size_t at = layout.tableAt;
  for (uint32_t glyph = 0; glyph < layout.count; ++glyph) {
    bool sequences = false;
    for (;;) {
      if (at + 2 > file.size()) {
        *error = "the Unicode table is cut short";
        return false;
      }
      const uint32_t value = file[at] | uint32_t{file[at + 1]} << 8;
      at += 2;
      if (value == 0xFFFF) break;
      // Stays set until the glyph's FFFFh, so the marker and all sequences after it are read past
      // but not mapped.
      if (value == 0xFFFE) sequences = true;
      // emplace leaves an existing entry alone, which is how the first glyph keeps its character.
      if (!sequences) map->emplace(value, glyph);
    }
  }
  return true;
}

bool ReadPsf2Table(const std::vector<uint8_t>& file, const Layout& layout, CharacterMap* map, std::string* error) {
  std::size_t at = layout.tableAt;
  for (uint32_t glyph = 0; glyph < layout.count; ++glyph) {
    bool sequences = false;
    for (;;) {
      if (at >= file.size()) {
        *error = "the Unicode table is cut short";
        return false;
      }
      // FFh and FEh never occur in UTF-8, so both marks can be tested on the raw byte before
      // decoding.
      if (file[at] == 0xFF) {
        ++at;
        break;
      }
      if (file[at] == 0xFE) {
        sequences = true;
        ++at;
        continue;
      }
      uint32_t codePoint = 0;
      // Characters inside sequences are decoded too, as that is how `at` moves on; a malformed one
      // there also fails the file.
      if (!DecodeUtf8(file.data(), file.size(), &at, &codePoint)) {
        *error = "the Unicode table holds a byte sequence that is no UTF-8 character";
        return false;
      }
      if (!sequences) map->emplace(codePoint, glyph);
    }
  }
  return true;
}

// The character code page 437 puts at `byte`, from console.cpp's table.
uint32_t Cp437CodePoint(int byte) {
  // Bytes from 128 up may turn negative as a char; only the bit pattern matters to the lookup.
  const char c = static_cast<char>(byte);
  const std::string utf8 = Cp437ToUtf8(std::string_view(&c, 1));
  std::size_t at = 0;
  uint32_t codePoint = 0;
  DecodeUtf8(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), &at, &codePoint);
  return codePoint;
}

}  // namespace

// `font` is written only after the layout and the whole table have passed, so a refused file
// leaves it as it was.
bool ReadCodePageFont(const std::vector<uint8_t>& file, CodePageFont* font, std::string* error) {
  Layout layout;
  const bool psf1 = file.size() >= kPsf1HeaderSize && file[0] == 0x36 && file[1] == 0x04;
  // Four bytes are enough to tell the format; ReadPsf2Layout checks for the rest of the header.
  const bool psf2 = file.size() >= 4 && file[0] == 0x72 && file[1] == 0xB5 && file[2] == 0x4A && file[3] == 0x86;
  if (!psf1 && !psf2) {
    *error = "not a PC Screen Font (PSF 1 or 2)";
    return false;
  }
  if (!(psf1 ? ReadPsf1Layout(file, &layout, error) : ReadPsf2Layout(file, &layout, error))) return false;
  if (!CheckLayout(file, &layout, error)) return false;
  CharacterMap map;
  if (!(layout.psf2 ? ReadPsf2Table(file, layout, &map, error) : ReadPsf1Table(file, layout, &map, error))) return false;
  // Zeroed first, so a byte without a glyph stays blank when the loop skips it.
  font->glyphs.assign(256 * kPsfGlyphHeight, 0);
  font->unmapped.clear();
  for (int byte = 0; byte < 256; ++byte) {
    const auto found = map.find(Cp437CodePoint(byte));
    if (found == map.end()) {
      font->unmapped.push_back(byte);
      continue;
    }
    // The glyph index is below `count`, since the table readers number glyphs that way, and
    // CheckLayout has shown that many lie inside the file. Byte 65, "A", lands at offset 65 x 16 =
    // 1040.
    std::memcpy(font->glyphs.data() + byte * kPsfGlyphHeight, file.data() + layout.glyphsAt + found->second * layout.glyphBytes,
                kPsfGlyphHeight);
  }
  return true;
}
