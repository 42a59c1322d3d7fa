// zebfont: the text mode's character generator from a console font Debian ships, as C++ source
// for the live show (the library zeb_textfont):
//   zebfont FONT.psf[.gz] OUT.cpp
// The font is read whole (gzip or plain), each byte of code page 437 takes the glyph the font's
// Unicode table lists for its character; a byte the font has no glyph for stays blank and is
// named in the source's opening comment. The same font gives the same bytes on every build.
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "font/psf.h"

namespace {

constexpr std::size_t kMaxFontBytes = 16 << 20;  // console fonts are a few kilobytes

bool ReadWhole(const char* path, std::vector<uint8_t>* bytes, std::string* error) {
  gzFile file = gzopen(path, "rb");
  if (file == nullptr) {
    *error = "cannot open it";
    return false;
  }
  uint8_t chunk[65536];
  for (;;) {
    const int got = gzread(file, chunk, sizeof chunk);
    if (got < 0) {
      *error = "it is no readable font file (a damaged gzip stream?)";
      gzclose(file);
      return false;
    }
    if (got == 0) break;
    bytes->insert(bytes->end(), chunk, chunk + got);
    if (bytes->size() > kMaxFontBytes) {
      *error = "it is larger than any console font (16 MB)";
      gzclose(file);
      return false;
    }
  }
  gzclose(file);
  return true;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Source(const std::string& fontPath, const CodePageFont& font) {
  std::ostringstream out;
  out << "// Made by zebfont from " << BaseName(fontPath) << ": 256 glyphs of 8 x 16 in code page 437 order.\n";
  out << "// Left blank, for want of a glyph in the font:";
  for (const int byte : font.unmapped) {
    char hex[8];
    std::snprintf(hex, sizeof hex, " %02Xh", byte);
    out << hex;
  }
  out << ".\n#include \"machine/textfont.h\"\n\nconst uint8_t TextModeFont[kTextFontBytes] = {\n";
  for (std::size_t i = 0; i < font.glyphs.size(); ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X,", font.glyphs[i]);
    out << (i % 16 == 0 ? "    " : " ") << hex << (i % 16 == 15 ? "\n" : "");
  }
  out << "};\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zebfont FONT.psf[.gz] OUT.cpp\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  CodePageFont font;
  if (!ReadWhole(argv[1], &bytes, &error) || !ReadCodePageFont(bytes, &font, &error)) {
    std::fprintf(stderr, "zebfont: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << Source(argv[1], font);
  out.close();
  if (!out) {
    std::fprintf(stderr, "zebfont: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
