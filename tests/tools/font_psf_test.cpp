// zebfont's reader of console fonts: PSF 1 and 2 built here, each byte of code page 437 mapped
// through the font's Unicode table, and every damaged size or table refused with a reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/psf.h"

namespace {

// A PSF 1 font of 256 glyphs whose glyph g has every row g; glyph 1 lists U+2500 (code page 437's
// C4h) and U+0041 ('A'), glyph 2 lists 'A' again (the first listing keeps it) and a sequence.
std::vector<uint8_t> Psf1() {
  std::vector<uint8_t> file = {0x36, 0x04, 0x02, 16};
  for (int g = 0; g < 256; ++g) file.insert(file.end(), 16, static_cast<uint8_t>(g));
  auto put = [&](uint16_t v) {
    file.push_back(static_cast<uint8_t>(v));
    file.push_back(static_cast<uint8_t>(v >> 8));
  };
  for (int g = 0; g < 256; ++g) {
    if (g == 1) {
      put(0x2500);
      put(0x41);
    }
    if (g == 2) {
      put(0x41);
      put(0xFFFE);
      put(0x42);
    }
    put(0xFFFF);
  }
  return file;
}

// The same as PSF 2 (UTF-8 table).
std::vector<uint8_t> Psf2() {
  std::vector<uint8_t> file = {0x72, 0xB5, 0x4A, 0x86};
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (const uint32_t v : {0u, 32u, 1u, 256u, 16u, 16u, 8u}) put32(v);
  for (int g = 0; g < 256; ++g) file.insert(file.end(), 16, static_cast<uint8_t>(g));
  for (int g = 0; g < 256; ++g) {
    if (g == 1) file.insert(file.end(), {0xE2, 0x94, 0x80, 'A'});
    if (g == 2) file.insert(file.end(), {'A', 0xFE, 'B'});
    file.push_back(0xFF);
  }
  return file;
}

TEST(FontPsf, BothVersionsMapTheCodePageThroughTheUnicodeTable) {
  for (const auto& file : {Psf1(), Psf2()}) {
    CodePageFont font;
    std::string error;
    ASSERT_TRUE(ReadCodePageFont(file, &font, &error)) << error;
    ASSERT_EQ(font.glyphs.size(), 4096u);
    EXPECT_EQ(font.glyphs[0xC4 * 16 + 7], 1);  // the rule's glyph
    EXPECT_EQ(font.glyphs['A' * 16], 1);       // the first glyph that lists 'A'
    EXPECT_EQ(font.glyphs['B' * 16], 0);       // only in a sequence: none
    EXPECT_EQ(font.unmapped.size(), 254u);
  }
}

struct DamageCase {
  const char* name;
  bool psf2;
  std::size_t at;      // the byte changed (or, with cut, the size kept)
  int value;           // its new value; -1: the file cut at `at`
  const char* reason;  // a word of the message
};

class FontPsfDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(FontPsfDamage, IsRefusedWithAReason) {
  const DamageCase& c = GetParam();
  std::vector<uint8_t> file = c.psf2 ? Psf2() : Psf1();
  if (c.value < 0) {
    file.resize(c.at);
  } else {
    file[c.at] = static_cast<uint8_t>(c.value);
  }
  CodePageFont font;
  std::string error;
  EXPECT_FALSE(ReadCodePageFont(file, &font, &error));
  EXPECT_NE(error.find(c.reason), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FontPsfDamage,
    ::testing::Values(DamageCase{"NoMagic", false, 0, 0x35, "not a PC Screen Font"},
                      DamageCase{"Empty", false, 0, -1, "not a PC Screen Font"},
                      DamageCase{"Psf1NoTable", false, 2, 0x00, "no Unicode table"},
                      DamageCase{"Psf1EightHigh", false, 3, 8, "8 x 8"},
                      DamageCase{"Psf1GlyphsCut", false, 4 + 100, -1, "past the end"},
                      DamageCase{"Psf1TableCut", false, 4 + 4096 + 3, -1, "cut short"},
                      DamageCase{"Psf2HeaderCut", true, 20, -1, "header is cut short"},
                      DamageCase{"Psf2NoTable", true, 12, 0, "no Unicode table"},
                      DamageCase{"Psf2HeaderSizeOutside", true, 11, 0x7F, "out of the file"},
                      DamageCase{"Psf2HeaderSizeTooSmall", true, 8, 16, "out of the file"},
                      DamageCase{"Psf2CountHuge", true, 19, 0x7F, "out of range"},
                      DamageCase{"Psf2CountPastTheFile", true, 17, 0x10, "past the end"},
                      DamageCase{"Psf2NineWide", true, 28, 9, "9 x 16"},
                      DamageCase{"Psf2GlyphBytes", true, 20, 32, "16 bytes"},
                      DamageCase{"Psf2BadUtf8", true, 32 + 4096 + 1, 0x94, "no UTF-8"},
                      DamageCase{"Psf2TableCut", true, 32 + 4096 + 10, -1, "cut short"}),
    [](const ::testing::TestParamInfo<DamageCase>& test) { return test.param.name; });

}  // namespace
