// The card's text screen: int 10h's teletype output into the text memory at B8000h (the cursor
// in the BIOS data area, the scroll below row 24), the clear of a mode 3 set, the console's texts
// reaching it, and the picture drawn from it with a font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/picture.h"
#include "machine/console.h"
#include "machine/pcmemory.h"
#include "machine/videocard.h"

namespace {

class TextScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConventionalMemory();
    ASSERT_TRUE(SelectVideoCard("vbe20"));
    BiosSetVideoMode(3);
  }
  void TearDown() override { ResetVideoCard(); }

  static uint8_t Character(int row, int column) { return ConventionalMemory[kTextMemory + 2 * (row * kTextColumns + column)]; }
  static uint8_t Attribute(int row, int column) {
    return ConventionalMemory[kTextMemory + 2 * (row * kTextColumns + column) + 1];
  }
  static std::string Row(int row) {
    std::string text;
    for (int column = 0; column < kTextColumns; ++column) text.push_back(static_cast<char>(Character(row, column)));
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  static int CursorColumn() { return ConventionalMemory[kBiosCursorPosition]; }
  static int CursorRow() { return ConventionalMemory[kBiosCursorPosition + 1]; }
  static void Type(const std::string& bytes) {
    for (const char c : bytes) BiosTeletypeOutput(static_cast<uint8_t>(c));
  }
};

TEST_F(TextScreen, ModeThreeClearsTheScreenAndPutsTheCursorHome) {
  Type("dirt");
  ConventionalMemory[kTextMemory + 2 * (24 * 80 + 79) + 1] = 0x4F;
  BiosSetVideoMode(3);
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      ASSERT_EQ(Character(row, column), 0x20) << row << "," << column;
      ASSERT_EQ(Attribute(row, column), 0x07) << row << "," << column;
    }
  }
  EXPECT_EQ(CursorColumn(), 0);
  EXPECT_EQ(CursorRow(), 0);
  EXPECT_EQ(CurrentScreen().textMemory, ConventionalMemory + kTextMemory);
}

struct TeletypeCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> rows;  // rows 0.. as they read (trailing blanks dropped)
  int column, row;                // the cursor after
};

class TeletypeOutput : public TextScreen, public ::testing::WithParamInterface<TeletypeCase> {};

TEST_P(TeletypeOutput, WritesAndMovesTheCursor) {
  const TeletypeCase& c = GetParam();
  Type(c.bytes);
  for (std::size_t row = 0; row < c.rows.size(); ++row) EXPECT_EQ(Row(static_cast<int>(row)), c.rows[row]) << row;
  EXPECT_EQ(CursorColumn(), c.column);
  EXPECT_EQ(CursorRow(), c.row);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TeletypeOutput,
    ::testing::Values(
        TeletypeCase{"Plain", "ZEB", {"ZEB", ""}, 3, 0},
        TeletypeCase{"LineFeedKeepsTheColumn", "ab\ncd", {"ab", "  cd"}, 4, 1},
        TeletypeCase{"CarriageReturnOverwrites", "abc\rX", {"Xbc"}, 1, 0},
        TeletypeCase{"BackspaceStepsBackWithinTheRow", "\bab\b\bX", {"Xb"}, 1, 0},
        TeletypeCase{"BellWritesNothing", "a\ab", {"ab"}, 2, 0},
        TeletypeCase{"WrapsAfterColumn79", std::string(80, 'x') + "y", {std::string(80, 'x'), "y"}, 1, 1},
        TeletypeCase{"CodePageBytesAsTheyAre", "\xC4\xC4", {"\xC4\xC4"}, 2, 0}),
    [](const ::testing::TestParamInfo<TeletypeCase>& test) { return test.param.name; });

TEST_F(TextScreen, BelowTheLastRowTheScreenScrollsUp) {
  for (int row = 0; row < kTextRows; ++row) Type("row " + std::to_string(row) + "\r\n");
  // 25 line feeds: the last one scrolled row 0 out; the cursor stays on the last row.
  EXPECT_EQ(Row(0), "row 1");
  EXPECT_EQ(Row(23), "row 24");
  EXPECT_EQ(Row(24), "");
  EXPECT_EQ(Attribute(24, 0), 0x07);
  EXPECT_EQ(CursorRow(), 24);
  Type(std::string(80, 'z') + "w");  // a wrap on the last row scrolls as well
  EXPECT_EQ(Row(0), "row 2");
  EXPECT_EQ(Row(23), std::string(80, 'z'));
  EXPECT_EQ(Row(24), "w");
}

TEST_F(TextScreen, OutsideTextModeNothingIsWritten) {
  BiosSetVideoMode(0x13);
  BiosTeletypeOutput('Q');
  ConsolePrint("Q\n");
  BiosSetVideoMode(0x83);  // back to text, the memory kept
  EXPECT_EQ(Row(0), "");
  EXPECT_EQ(CursorColumn(), 0);
}

TEST_F(TextScreen, ConsoleTextReachesTheScreenWithDosLineEnds) {
  ConsolePrint("ZEB '98\n");
  ConsolePrint(std::string(3, '\xC4') + "\n\nend");
  EXPECT_EQ(Row(0), "ZEB '98");
  EXPECT_EQ(Row(1), "\xC4\xC4\xC4");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Row(3), "end");
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_EQ(CursorColumn(), 3);
}

TEST_F(TextScreen, InterruptTenTeletypeIsTheSameCall) {
  RealModeCallStructure regs{};
  regs.eax = 0x0E41;
  DpmiSimulateRealModeInterrupt(0x10, &regs);
  EXPECT_EQ(Row(0), "A");
  EXPECT_EQ(CursorColumn(), 1);
}

// A font whose glyph for byte b has the row y as the byte (b + y * 17), so that every glyph and
// every row of it differs.
std::vector<uint8_t> PatternFont() {
  std::vector<uint8_t> font(kTextFontBytes);
  for (int b = 0; b < 256; ++b) {
    for (int y = 0; y < kTextCellHeight; ++y) font[b * kTextCellHeight + y] = static_cast<uint8_t>(b + y * 17);
  }
  return font;
}

TEST_F(TextScreen, PictureDrawsEachCellsGlyphInItsAttributesColours) {
  const std::vector<uint8_t> font = PatternFont();
  Type("\r\n\r\n      A");  // row 2, column 6
  ConventionalMemory[kTextMemory + 2 * (2 * 80 + 6) + 1] = 0x1E;  // yellow on blue
  std::vector<uint32_t> picture(kTextScreenWidth * kTextScreenHeight, 0x123456);
  ASSERT_TRUE(DisplayedTextPicture(font.data(), picture.data()));
  for (int y = 0; y < kTextScreenHeight; ++y) {
    for (int x = 0; x < kTextScreenWidth; ++x) {
      const int row = y / 16, column = x / 8;
      const bool isA = row == 2 && column == 6;
      const uint8_t glyphRow = font[(isA ? 'A' : ' ') * 16 + y % 16];
      const bool lit = (glyphRow & (0x80 >> (x % 8))) != 0;
      const uint32_t expected = isA ? (lit ? 0xFFFF55u : 0x0000AAu) : (lit ? 0xAAAAAAu : 0u);
      ASSERT_EQ(picture[y * kTextScreenWidth + x], expected) << x << "," << y;
    }
  }
  BiosSetVideoMode(0x13);
  EXPECT_FALSE(DisplayedTextPicture(font.data(), picture.data()));
}

}  // namespace
