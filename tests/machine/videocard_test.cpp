// The emulated cards as the video set-up reaches them: DOS memory, the VBE information blocks
// through the simulated real-mode interrupt, the mapped frame buffer, mode sets, the DAC, and the
// picture the display backends take from the card.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/picture.h"
#include "machine/interrupts.h"
#include "machine/pcmemory.h"
#include "machine/videocard.h"
#include "support/programs.h"

namespace {

// The tests drive the emulated video cards through the calls a DOS program would make: DOS memory
// allocation, int 10h with a register block, physical address mapping, mode sets and the DAC
// ports. Results are checked in the returned registers, in the emulated memory the calls fill, and
// in the pictures converted from the screen. The card, its memory and the interrupt state are
// shared by the whole process, so the fixture selects a freshly reset card around each test.
// Multi-byte fields are read and written low byte first through small helpers.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) { return uint32_t{Le16(p)} | (uint32_t{Le16(p + 2)} << 16); }
// Writes a pixel as the card's memory holds it: 7C00h becomes the bytes 00h, 7Ch.
void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Both ends of a test select "vbe20", so a test that switches cards leaves the default behind for
// the next one.
class VideoCard : public ::testing::Test {
 protected:
  void SetUp() override { UseCard("vbe20"); }
  void TearDown() override { UseCard("vbe20"); }

  // Conventional memory and interrupts are cleared before the card is selected. A failed ASSERT
  // here leaves only this helper; the calling test is marked as failed but runs on.
  static void UseCard(const char* name) {
    ResetConventionalMemory();
    ResetInterrupts();
    ASSERT_TRUE(SelectVideoCard(name)) << name;
  }

  // A 4096-byte DOS block, as the video set-up reserves it.
  uint16_t DosBlock() {
    // The size is asked for in paragraphs of 16 bytes: 256 * 16 = 4096. The checks are EXPECT
    // because gtest's ASSERT cannot be used in a function that returns a value.
    uint16_t segment = 0, selector = 0;
    EXPECT_TRUE(DpmiAllocateDosMemory(256, &segment, &selector));
    EXPECT_EQ(SelectorBase(selector), uint32_t{segment} * 16);
    return segment;
  }

  // Int 10h through DPMI 0300h with ES:DI at the block; returns AX.
  static uint16_t RealModeVideoCall(uint16_t ax, uint16_t cx, uint16_t es) {
    // The zeroed structure leaves DI at 0, so the buffer starts at the very beginning of segment
    // ES. In the returned AX, 004Fh means supported and done, 014Fh supported but failed, and an
    // unchanged AX means that no VBE answered.
    RealModeCallStructure regs{};
    regs.eax = ax;
    regs.ecx = cx;
    regs.es = es;
    DpmiSimulateRealModeInterrupt(0x10, &regs);
    return static_cast<uint16_t>(regs.eax & 0xFFFF);
  }

  // A buffer in conventional memory that does not depend on the card granting DOS memory.
  static constexpr uint16_t kQuerySegment = 0x2000;

  // A real-mode segment counts 16-byte paragraphs: 2000h lies at linear 20000h.
  static uint8_t* Block(uint16_t segment) { return ConventionalMemory + uint32_t{segment} * 16; }
};

// ------------------------------------------------------------------------------------------------
// Every card on the path the video set-up takes: controller information, then the mode search.

struct CardCase {
  const char* name;
  uint16_t version;  // 0: the block comes back as it was written
  int mode15;        // what a search of 100h..256h for 320 x 200 at depth 15 finds (-1: none)
  int mode16;        // likewise at depth 16
};

class EveryCard : public VideoCard, public ::testing::WithParamInterface<CardCase> {};

// The depth the set-up computes: BitsPerPixel up to 8, else the sum of the mask sizes.
int SearchMode(uint16_t segment, int width, int height, int bits) {
  // The status in AX is not looked at, so the search depends on what the block holds after a
  // failed query. A card that zeroes it gives width 0, which cannot match. On the "vga" card the
  // block keeps the caller's 5Ah filler, whose width reads 5A5Ah, so the search runs to its end
  // and returns -1.
  for (uint16_t mode = 0x100; mode <= 0x256; ++mode) {
    RealModeCallStructure regs{};
    regs.eax = 0x4F01;
    regs.ecx = mode;
    regs.es = segment;
    DpmiSimulateRealModeInterrupt(0x10, &regs);
    const uint8_t* info = ConventionalMemory + uint32_t{segment} * 16;
    // The mask sizes are needed because a 5:5:5 mode may report 16 bits per pixel: 10Dh on "vbe20"
    // does, yet its masks sum to 5 + 5 + 5 = 15, while 10Eh gives 5 + 6 + 5 = 16.
    const int depth = info[25] <= 8 ? info[25] : info[31] + info[33] + info[35];
    if (Le16(info + 18) == width && Le16(info + 20) == height && depth == bits) return mode;
  }
  return -1;
}

TEST_P(EveryCard, ControllerInformationAndModeSearch) {
  const CardCase& c = GetParam();
  UseCard(c.name);
  EXPECT_STREQ(SelectedVideoCardName(), c.name);
  const uint16_t segment = kQuerySegment;
  uint8_t* block = Block(segment);
  // The filler tells bytes the card wrote from bytes it left alone. The "VBE2" signature is placed
  // after it, since it asks the BIOS for the VBE 2.0 form of the block and the filler would
  // overwrite it.
  std::memset(block, 0x5A, 4096);
  std::memcpy(block, "VBE2", 4);
  const uint16_t ax = RealModeVideoCall(0x4F00, 0, segment);
  if (c.version == 0) {
    EXPECT_EQ(ax, 0x4F00);
    EXPECT_EQ(std::memcmp(block, "VBE2", 4), 0);
    for (int i = 4; i < 4096; ++i) ASSERT_EQ(block[i], 0x5A) << i;
    EXPECT_EQ(SearchMode(segment, 320, 200, 15), -1);
    return;
  }
  EXPECT_EQ(ax, 0x004F);
  EXPECT_EQ(std::memcmp(block, "VESA", 4), 0);
  EXPECT_EQ(Le16(block + 4), c.version);
  // The mode list: a far pointer into the block's reserved area, FFFFh-terminated, and every
  // mode it names has information.
  const uint32_t listPointer = Le32(block + 14);
  // A far pointer keeps the segment in its high word and the offset in its low word. The offset
  // must lie past the fixed fields, which end at byte 34, and within the first 256 bytes.
  ASSERT_EQ(listPointer >> 16, segment);
  const uint32_t listOffset = listPointer & 0xFFFF;
  ASSERT_GE(listOffset, 34u);
  ASSERT_LT(listOffset, 256u);
  std::vector<uint16_t> listed;
  for (uint32_t at = listOffset; Le16(block + at) != 0xFFFF; at += 2) {
    // Stops the walk when the terminator is missing, before it reads past the first 256 bytes.
    ASSERT_LT(at, 254u);
    listed.push_back(Le16(block + at));
  }
  EXPECT_FALSE(listed.empty());
  // The OEM string pointer leads to a zero-terminated text inside the block.
  const uint32_t oem = Le32(block + 6);
  ASSERT_EQ(oem >> 16, segment);
  ASSERT_LT(oem & 0xFFFF, 512u);
  EXPECT_GT(std::strlen(reinterpret_cast<const char*>(block + (oem & 0xFFFF))), 0u);
  EXPECT_GT(Le16(block + 18), 0);  // total memory in 64 KB units
  const std::vector<uint16_t> modes = listed;  // the list is read before the queries reuse the block
  for (uint16_t mode : modes) EXPECT_EQ(RealModeVideoCall(0x4F01, mode, segment), 0x004F) << std::hex << mode;
  EXPECT_EQ(SearchMode(segment, 320, 200, 15), c.mode15);
  EXPECT_EQ(SearchMode(segment, 320, 200, 16), c.mode16);
}

// "565" has no 5:5:5 mode, so its search at depth 15 finds nothing. "nodosmem" answers the queries
// like "vbe20", which can be seen only because the test uses the fixed query segment instead of
// allocating a block.
INSTANTIATE_TEST_SUITE_P(Cards, EveryCard,
                         ::testing::Values(CardCase{"vbe20", 0x0200, 0x10D, 0x10E}, CardCase{"vga", 0, -1, -1},
                                           CardCase{"vbe12", 0x0102, 0x10D, 0x10E},
                                           CardCase{"565", 0x0200, -1, 0x10E},
                                           CardCase{"nodosmem", 0x0200, 0x10D, 0x10E}),
                         [](const auto& param) { return std::string("card_") + param.param.name; });

TEST_F(VideoCard, NoDosMemoryCardRefusesEveryAllocation) {
  UseCard("nodosmem");
  // The start values are recognisable, so the test can show that a refused allocation leaves both
  // outputs as they were.
  uint16_t segment = 0x1234, selector = 0x5678;
  EXPECT_FALSE(DpmiAllocateDosMemory(256, &segment, &selector));
  EXPECT_FALSE(DpmiAllocateDosMemory(1, &segment, &selector));
  EXPECT_EQ(segment, 0x1234);
  EXPECT_EQ(selector, 0x5678);
}

TEST_F(VideoCard, DosMemoryComesFromTheArenaUntilItIsExhausted) {
  std::vector<uint16_t> segments;
  uint16_t segment = 0, selector = 0;
  while (DpmiAllocateDosMemory(256, &segment, &selector)) {
    // Bounds the loop in case the arena never runs out. At 4 KB a block, the 100 blocks asked for
    // below are 400 KB.
    ASSERT_LT(segments.size(), 1000u);
    EXPECT_EQ(SelectorBase(selector), uint32_t{segment} * 16);
    segments.push_back(segment);
  }
  ASSERT_GE(segments.size(), 100u);  // hundreds of KB of conventional memory
  for (std::size_t i = 0; i < segments.size(); ++i) {
    EXPECT_GE(segments[i], 0x1000);  // above the BIOS data area and the program
    EXPECT_LE(uint32_t{segments[i]} * 16 + 4096, kVgaMemory);
    if (i > 0) {
      // Segments must rise by at least the 256 paragraphs of one block. This also requires the
      // arena to hand blocks out in ascending order.
      EXPECT_GE(segments[i], segments[i - 1] + 256);  // blocks do not overlap
    }
  }
  EXPECT_EQ(SelectorBase(0), 0u);
  ResetVideoCard();  // everything free again
  EXPECT_TRUE(DpmiAllocateDosMemory(256, &segment, &selector));
  EXPECT_EQ(segment, segments.front());
}

TEST_F(VideoCard, ShortControllerBlockWithoutTheVbe2Signature) {
  const uint16_t segment = DosBlock();
  uint8_t* block = Block(segment);
  // The filler stands where the signature would be, so the card finds no "VBE2" and must keep to
  // the short block. Bytes 256 to 511 are the witness that it did.
  std::memset(block, 0x5A, 512);
  EXPECT_EQ(RealModeVideoCall(0x4F00, 0, segment), 0x004F);
  EXPECT_EQ(std::memcmp(block, "VESA", 4), 0);
  EXPECT_EQ(Le16(block + 4), 0x0200);
  for (int i = 256; i < 512; ++i) ASSERT_EQ(block[i], 0x5A) << i;  // only 256 bytes written
}

// ------------------------------------------------------------------------------------------------
// Mode information

struct ModeCase {
  const char* card;
  uint16_t mode;
  uint16_t bytesPerLine;
  uint8_t bitsPerPixel, memoryModel;
  uint8_t redSize, redPos, greenSize, greenPos, blueSize, bluePos;
  bool linear;
};

class ModeInformation : public VideoCard, public ::testing::WithParamInterface<ModeCase> {};

// One query per case, then the block is read at its fixed offsets: the mask sizes and positions
// are pairs of bytes from 31 to 36. Bit 7 of the attributes and the address at offset 40 must
// agree, so a card without a linear frame buffer reports the bit clear and the address 0.
TEST_P(ModeInformation, FieldsAsARealBiosFillsThem) {
  const ModeCase& c = GetParam();
  UseCard(c.card);
  const uint16_t segment = kQuerySegment;
  const uint8_t* info = Block(segment);
  ASSERT_EQ(RealModeVideoCall(0x4F01, c.mode, segment), 0x004F);
  const uint16_t attributes = Le16(info + 0);
  EXPECT_EQ(attributes & 0x19, 0x19);  // supported, colour, graphics
  EXPECT_EQ((attributes & 0x80) != 0, c.linear);
  EXPECT_EQ(Le16(info + 16), c.bytesPerLine);
  EXPECT_EQ(Le16(info + 18), 320);
  EXPECT_EQ(Le16(info + 20), 200);
  EXPECT_EQ(info[25], c.bitsPerPixel);
  EXPECT_EQ(info[27], c.memoryModel);
  EXPECT_EQ(info[31], c.redSize);
  EXPECT_EQ(info[32], c.redPos);
  EXPECT_EQ(info[33], c.greenSize);
  EXPECT_EQ(info[34], c.greenPos);
  EXPECT_EQ(info[35], c.blueSize);
  EXPECT_EQ(info[36], c.bluePos);
  EXPECT_EQ(Le32(info + 40), c.linear ? 0xE0000000u : 0u);
}

// Bytes per line follow from the storage size: 320 * 2 = 640 for the 15- and 16-bit modes, 320 * 3
// = 960 for 24 bits. Mode 10Dh reports 16 bits per pixel on "vbe20" but 15 on "vbe12"; the mask
// sizes are the same on both.
INSTANTIATE_TEST_SUITE_P(
    Modes, ModeInformation,
    ::testing::Values(ModeCase{"vbe20", 0x10D, 640, 16, 6, 5, 10, 5, 5, 5, 0, true},
                      ModeCase{"vbe20", 0x10E, 640, 16, 6, 5, 11, 6, 5, 5, 0, true},
                      ModeCase{"vbe20", 0x10F, 960, 24, 6, 8, 16, 8, 8, 8, 0, true},
                      ModeCase{"vbe12", 0x10D, 640, 15, 6, 5, 10, 5, 5, 5, 0, false},
                      ModeCase{"565", 0x10E, 640, 16, 6, 5, 11, 6, 5, 5, 0, true},
                      ModeCase{"nodosmem", 0x10D, 640, 16, 6, 5, 10, 5, 5, 5, 0, true}));

// The zeroing matters to a caller that ignores the status, as SearchMode does: stale sizes from an
// earlier mode would otherwise match again. The 77h filler covers 300 bytes, so byte 256 shows
// where the clearing stops.
TEST_F(VideoCard, UnknownModeGetsAZeroedBlockAndTheFailureStatus) {
  const uint16_t segment = DosBlock();
  uint8_t* info = Block(segment);
  for (uint16_t mode : {uint16_t{0x102}, uint16_t{0x20D}, uint16_t{0x256}, uint16_t{0x13}, uint16_t{0xFFFF}}) {
    std::memset(info, 0x77, 300);
    EXPECT_EQ(RealModeVideoCall(0x4F01, mode, segment), 0x014F) << std::hex << mode;
    for (int i = 0; i < 256; ++i) ASSERT_EQ(info[i], 0) << i;
    EXPECT_EQ(info[256], 0x77);  // nothing past the block
  }
  UseCard("565");
  const uint16_t segment565 = DosBlock();
  EXPECT_EQ(RealModeVideoCall(0x4F01, 0x10D, segment565), 0x014F);  // no 5:5:5 mode on this card
}

TEST_F(VideoCard, VgaCardLeavesTheModeBlockAsItWas) {
  UseCard("vga");
  const uint16_t segment = DosBlock();
  uint8_t* info = Block(segment);
  std::memset(info, 0x77, 256);
  // The function number comes back in AX because nothing handled the call; the unchanged block is
  // the second sign of that.
  EXPECT_EQ(RealModeVideoCall(0x4F01, 0x10D, segment), 0x4F01);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(info[i], 0x77) << i;
}

TEST_F(VideoCard, OnlyInterrupt10hIsBacked) {
  const uint16_t segment = DosBlock();
  RealModeCallStructure regs{};
  regs.eax = 0x4F00;
  regs.es = segment;
  DpmiSimulateRealModeInterrupt(0x16, &regs);
  EXPECT_EQ(regs.eax, 0x4F00u);
  // The call would have put "VESA" at the start of the block had interrupt 16h been treated like
  // 10h.
  EXPECT_EQ(Block(segment)[0], 0);
}

// ------------------------------------------------------------------------------------------------
// The linear frame buffer

TEST_F(VideoCard, MappingTheFrameBufferReachesTheCardsMemory) {
  const uint32_t linear = DpmiMapPhysicalAddress(kCardPhysicalBase, 256000);
  ASSERT_NE(linear, 0u);
  EXPECT_EQ(LinearPointer(linear, 256000), CardMemory);
  EXPECT_EQ(LinearPointer(linear + 640, 2), CardMemory + 640);
  // The mapping ends exactly at the length asked for, so one byte more has no pointer.
  EXPECT_EQ(LinearPointer(linear, 256001), nullptr);
  const uint32_t inside = DpmiMapPhysicalAddress(kCardPhysicalBase + 0x10000, 16);
  ASSERT_NE(inside, 0u);
  EXPECT_EQ(LinearPointer(inside, 16), CardMemory + 0x10000);
}

TEST_F(VideoCard, MappingOutsideTheCardIsRefused) {
  // The refusals in order: an address far from the card, a range that begins 16 bytes before it,
  // one that ends 16 bytes after it, one whose end wraps past 32 bits (FFFFFFF0h + 100h = F0h),
  // and an empty range. The wrapped end is small, so a plain comparison of the end address would
  // let it through.
  EXPECT_EQ(DpmiMapPhysicalAddress(0, 256000), 0u);
  EXPECT_EQ(DpmiMapPhysicalAddress(kCardPhysicalBase - 16, 256), 0u);
  EXPECT_EQ(DpmiMapPhysicalAddress(kCardPhysicalBase + kCardMemorySize - 16, 32), 0u);
  EXPECT_EQ(DpmiMapPhysicalAddress(0xFFFFFFF0, 0x100), 0u);
  EXPECT_EQ(DpmiMapPhysicalAddress(kCardPhysicalBase, 0), 0u);
  UseCard("vga");
  EXPECT_EQ(DpmiMapPhysicalAddress(kCardPhysicalBase, 256000), 0u);
}

// ------------------------------------------------------------------------------------------------
// Mode sets

TEST_F(VideoCard, ModeSetsReportTheScreenAndClearItsMemory) {
  EXPECT_EQ(CurrentScreen().kind, ScreenKind::Text);
  ConventionalMemory[kVgaMemory + 100] = 9;
  BiosSetVideoMode(0x13);
  // The state is a copy taken at this moment, so it has to be fetched again after each mode set.
  ScreenState screen = CurrentScreen();
  EXPECT_EQ(screen.kind, ScreenKind::Vga256);
  EXPECT_EQ(screen.width, 320);
  EXPECT_EQ(screen.height, 200);
  EXPECT_EQ(screen.vgaMemory, ConventionalMemory + kVgaMemory);
  EXPECT_EQ(screen.dac, CardDac);
  EXPECT_EQ(ConventionalMemory[kVgaMemory + 100], 0);
  ConventionalMemory[kVgaMemory + 100] = 9;
  BiosSetVideoMode(0x93);  // bit 7: keep the memory
  EXPECT_EQ(ConventionalMemory[kVgaMemory + 100], 9);

  CardMemory[1000] = 0x42;
  // 410Dh is mode 10Dh with bit 14, which asks for the linear frame buffer. C10Eh below adds bit
  // 15 to mode 10Eh. The byte at offset 1000 is set before each call to show whether the memory
  // was cleared.
  EXPECT_EQ(VideoBiosCall(0x4F02, 0x410D), 0x004F);
  screen = CurrentScreen();
  EXPECT_EQ(screen.kind, ScreenKind::DirectColour);
  EXPECT_EQ(screen.width, 320);
  EXPECT_EQ(screen.height, 200);
  EXPECT_EQ(screen.redBits, 5);
  EXPECT_EQ(screen.greenBits, 5);
  EXPECT_EQ(screen.blueBits, 5);
  EXPECT_EQ(screen.pixels, CardMemory);
  EXPECT_EQ(CardMemory[1000], 0);
  CardMemory[1000] = 0x42;
  EXPECT_EQ(VideoBiosCall(0x4F02, 0xC10E), 0x004F);  // bit 15: keep the memory
  EXPECT_EQ(CurrentScreen().greenBits, 6);
  EXPECT_EQ(CardMemory[1000], 0x42);

  BiosSetVideoMode(0x03);
  EXPECT_EQ(CurrentScreen().kind, ScreenKind::Text);
  EXPECT_EQ(ConventionalMemory[0xB8000], 0x20);  // a cleared text screen: blanks, grey on black
  EXPECT_EQ(ConventionalMemory[0xB8001], 0x07);
}

struct ModeSetCase {
  const char* card;
  uint16_t bx;
  uint16_t ax;  // as the BIOS returns it
};

class VbeModeSet : public VideoCard, public ::testing::WithParamInterface<ModeSetCase> {};

TEST_P(VbeModeSet, StatusAndScreen) {
  const ModeSetCase& c = GetParam();
  UseCard(c.card);
  EXPECT_EQ(VideoBiosCall(0x4F02, c.bx), c.ax) << c.card << " " << std::hex << c.bx;
  // UseCard leaves the card in text mode, so a screen still in text after the call means that
  // nothing was set. None of the cases asks for a text mode, which is what lets success and a
  // non-text screen be equated.
  EXPECT_EQ(CurrentScreen().kind == ScreenKind::Text, c.ax != 0x004F);
}

// 430Dh is 410Dh with bit 9 added, and that alone turns success into failure. "vbe12" accepts 10Dh
// without bit 14 and refuses it with the bit, so a program must be able to fall back from the
// linear form.
INSTANTIATE_TEST_SUITE_P(
    Cases, VbeModeSet,
    ::testing::Values(ModeSetCase{"vbe20", 0x410D, 0x004F}, ModeSetCase{"vbe20", 0x010D, 0x004F},
                      ModeSetCase{"vbe20", 0x4102, 0x014F},  // not a mode of this card
                      ModeSetCase{"vbe20", 0x430D, 0x014F},  // reserved bits set
                      ModeSetCase{"vbe20", 0x0013, 0x004F},  // a VGA mode through VBE
                      ModeSetCase{"vga", 0x410D, 0x4F02},    // no VBE: AX as it was
                      ModeSetCase{"vbe12", 0x410D, 0x014F},  // no linear frame buffer on VBE 1.2
                      ModeSetCase{"vbe12", 0x010D, 0x004F}, ModeSetCase{"565", 0x410D, 0x014F},
                      ModeSetCase{"565", 0x410E, 0x004F}));

TEST_F(VideoCard, SelectingACardResetsItAndUnknownNamesKeepTheCurrentOne) {
  // Mode 13h is the witness: a refused name must leave it on, while a successful selection returns
  // the card to text.
  BiosSetVideoMode(0x13);
  EXPECT_FALSE(SelectVideoCard("s3virge"));
  EXPECT_FALSE(SelectVideoCard(nullptr));
  EXPECT_STREQ(SelectedVideoCardName(), "vbe20");
  EXPECT_EQ(CurrentScreen().kind, ScreenKind::Vga256);  // nothing changed
  EXPECT_TRUE(SelectVideoCard("565"));
  EXPECT_EQ(CurrentScreen().kind, ScreenKind::Text);
}

TEST_F(VideoCard, CardFromTheEnvironment) {
  const char* saved = std::getenv("ZEB_VIDEO_CARD");
  // The value is copied before the variable changes, since the pointer from getenv may no longer
  // be valid afterwards. A variable that was absent at the start is left unset by the last change,
  // so only a present one needs restoring.
  const std::string savedValue = saved ? saved : "";
  testsupport::SetVariable("ZEB_VIDEO_CARD", "vbe12");
  EXPECT_TRUE(SelectVideoCardFromEnvironment());
  EXPECT_STREQ(SelectedVideoCardName(), "vbe12");
  // An unknown name fails and keeps the card chosen before, whereas an unset variable succeeds and
  // selects the default "vbe20".
  testsupport::SetVariable("ZEB_VIDEO_CARD", "bogus");
  EXPECT_FALSE(SelectVideoCardFromEnvironment());
  EXPECT_STREQ(SelectedVideoCardName(), "vbe12");
  testsupport::SetVariable("ZEB_VIDEO_CARD", nullptr);
  EXPECT_TRUE(SelectVideoCardFromEnvironment());
  EXPECT_STREQ(SelectedVideoCardName(), "vbe20");
  if (saved) testsupport::SetVariable("ZEB_VIDEO_CARD", savedValue.c_str());
}

// ------------------------------------------------------------------------------------------------
// The DAC and the displayed picture

TEST_F(VideoCard, DacPortsWriteSixBitEntriesWithAutoIncrement) {
  OutPort(0x3C8, 5);
  // An entry is three bytes, so entry 5 starts at CardDac[15]. Six writes fill entries 5 and 6 and
  // leave the index at 7.
  for (uint8_t v : {uint8_t{63}, uint8_t{32}, uint8_t{0x41}, uint8_t{1}, uint8_t{2}, uint8_t{3}}) OutPort(0x3C9, v);
  EXPECT_EQ(CardDac[15], 63);
  EXPECT_EQ(CardDac[16], 32);
  EXPECT_EQ(CardDac[17], 1);  // 41h: the top bits are not stored
  EXPECT_EQ(CardDac[18], 1);
  EXPECT_EQ(CardDac[20], 3);
  EXPECT_EQ(InPort(0x3C8), 7);
  // Past entry 255 the index wraps to 0.
  OutPort(0x3C8, 255);
  // Entry 255 occupies bytes 765 to 767; the fourth value lands in the red component of entry 0.
  for (uint8_t v : {uint8_t{10}, uint8_t{11}, uint8_t{12}, uint8_t{13}}) OutPort(0x3C9, v);
  EXPECT_EQ(CardDac[765], 10);
  EXPECT_EQ(CardDac[767], 12);
  EXPECT_EQ(CardDac[0], 13);
  // Read back through the read index.
  OutPort(0x3C7, 5);
  EXPECT_EQ(InPort(0x3C9), 63);
  EXPECT_EQ(InPort(0x3C9), 32);
  EXPECT_EQ(InPort(0x3C9), 1);
  EXPECT_EQ(InPort(0x3C9), 1);  // entry 6
  // A new write index starts at the red component again.
  OutPort(0x3C8, 9);
  OutPort(0x3C9, 40);
  OutPort(0x3C8, 9);
  OutPort(0x3C9, 41);
  EXPECT_EQ(CardDac[27], 41);
  // Without the restart, 41 would have gone to green, here at offset 28.
  EXPECT_EQ(CardDac[28], 0);
}

TEST_F(VideoCard, PictureInMode13hGoesThroughTheDac) {
  BiosSetVideoMode(0x13);
  OutPort(0x3C8, 7);
  OutPort(0x3C9, 63);
  OutPort(0x3C9, 32);
  OutPort(0x3C9, 1);
  // The first and the last of the 64000 pixels are set, so the test covers both ends of the
  // picture. The six-bit rule is (v << 2) | (v >> 4): 32 gives 128 + 2 = 130.
  ConventionalMemory[kVgaMemory + 0] = 7;
  ConventionalMemory[kVgaMemory + 63999] = 7;
  std::vector<uint8_t> rgb(320 * 200 * 3, 0xEE);
  ASSERT_TRUE(DisplayedPicture(rgb.data()));
  // 6-bit levels widened to 8 bits: 63 -> 255, 32 -> 130, 1 -> 4.
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 130);
  EXPECT_EQ(rgb[2], 4);
  EXPECT_EQ(rgb[3], 0);  // index 0: a black DAC entry
  EXPECT_EQ(rgb[63999 * 3 + 0], 255);
  EXPECT_EQ(rgb[63999 * 3 + 2], 4);
}

struct PixelCase {
  uint16_t pixel;
  uint8_t r, g, b;
};

// The frame is written through the mapped address, as a program would do it, and read back as RGB
// bytes. In 4201h red and green are 16 and blue is 1, hence 132, 132, 8. In 8000h only the unused
// top bit is set, so the pixel stays black.
TEST_F(VideoCard, PictureIn15BitModeWidensEachChannel) {
  ASSERT_EQ(VideoBiosCall(0x4F02, 0x410D), 0x004F);
  const uint32_t linear = DpmiMapPhysicalAddress(kCardPhysicalBase, 256000);
  uint8_t* frame = LinearPointer(linear, 128000);
  ASSERT_NE(frame, nullptr);
  // 5-bit channels c widened to (c << 3) | (c >> 2): 31 -> 255, 16 -> 132, 1 -> 8, 30 -> 247.
  const PixelCase cases[] = {{0x7C00, 255, 0, 0},  {0x03E0, 0, 255, 0}, {0x001F, 0, 0, 255},
                             {0x4201, 132, 132, 8}, {0x7BDE, 247, 247, 247}, {0x8000, 0, 0, 0}};
  for (std::size_t i = 0; i < std::size(cases); ++i) PutLe16(frame + i * 2, cases[i].pixel);
  PutLe16(frame + 127998, 0x7FFF);
  std::vector<uint8_t> rgb(320 * 200 * 3);
  ASSERT_TRUE(DisplayedPicture(rgb.data()));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(rgb[i * 3 + 0], cases[i].r) << i;
    EXPECT_EQ(rgb[i * 3 + 1], cases[i].g) << i;
    EXPECT_EQ(rgb[i * 3 + 2], cases[i].b) << i;
  }
  EXPECT_EQ(rgb[63999 * 3 + 1], 255);
}

// Red and blue keep the five-bit rule while green uses six bits, so a conversion with 5:5:5
// positions would give other colours. The pixel is put straight into CardMemory, where the
// screen's pixels are read from.
TEST_F(VideoCard, PictureIn565ModeWidensGreenFromSixBits) {
  UseCard("565");
  ASSERT_EQ(VideoBiosCall(0x4F02, 0x410E), 0x004F);
  // Red 5 bits at 11, green 6 bits at 5: green 32 -> (32 << 2) | (32 >> 4) = 130.
  PutLe16(CardMemory, static_cast<uint16_t>((16 << 11) | (32 << 5) | 31));
  std::vector<uint8_t> rgb(320 * 200 * 3);
  ASSERT_TRUE(DisplayedPicture(rgb.data()));
  EXPECT_EQ(rgb[0], 132);
  EXPECT_EQ(rgb[1], 130);
  EXPECT_EQ(rgb[2], 255);
}

// The three forms of the picture agree pixel for pixel, in a paletted and in a direct-colour
// mode, whichever packing was asked for before (the direct-colour table is kept between calls).
TEST_F(VideoCard, EveryPackingGivesTheSamePicture) {
  // A failed ASSERT returns from this lambda only, so the second mode is still tried after a
  // failure in the first; `where` tells the two apart.
  auto agree = [](const char* where) {
    std::vector<uint8_t> rgb(320 * 200 * 3);
    std::vector<uint32_t> xrgb(320 * 200), rgba(320 * 200), again(320 * 200);
    ASSERT_TRUE(DisplayedPicture(rgb.data())) << where;
    ASSERT_TRUE(DisplayedPicturePacked(PixelPacking::Xrgb, xrgb.data())) << where;
    ASSERT_TRUE(DisplayedPicturePacked(PixelPacking::Rgba, rgba.data())) << where;
    ASSERT_TRUE(DisplayedPictureXrgb(again.data())) << where;
    EXPECT_EQ(again, xrgb) << where;
    for (int i = 0; i < 320 * 200; ++i) {
      // Rgba is defined by the order of its bytes in memory, so it is compared byte by byte; Xrgb
      // is compared as a number with red in bits 16 to 23.
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&rgba[i]);
      const uint32_t fromRgb = uint32_t{rgb[i * 3]} << 16 | uint32_t{rgb[i * 3 + 1]} << 8 | rgb[i * 3 + 2];
      ASSERT_EQ(xrgb[i], fromRgb) << where << " pixel " << i;
      ASSERT_EQ(bytes[0], rgb[i * 3]) << where << " pixel " << i;
      ASSERT_EQ(bytes[1], rgb[i * 3 + 1]) << where << " pixel " << i;
      ASSERT_EQ(bytes[2], rgb[i * 3 + 2]) << where << " pixel " << i;
      ASSERT_EQ(bytes[3], 255) << where << " pixel " << i;
    }
  };
  BiosSetVideoMode(0x13);
  for (int c = 0; c < 256; ++c) {
    OutPort(0x3C8, static_cast<uint8_t>(c));
    // The step of 23 gives the three components of an entry different levels, so swapped channels
    // would show: entry 1 gets 7, 30 and 53.
    for (int k = 0; k < 3; ++k) OutPort(0x3C9, static_cast<uint8_t>((c * 7 + k * 23) & 63));
  }
  for (int i = 0; i < 64000; ++i) ConventionalMemory[kVgaMemory + i] = static_cast<uint8_t>(i * 31 + i / 320);
  agree("mode 13h");
  ASSERT_EQ(VideoBiosCall(0x4F02, 0x410D), 0x004F);
  // The product wraps at 32 bits and its upper half becomes the pixel, which spreads the values
  // over all channels and sometimes sets the unused bit 15: pixel 1 is 9E37h.
  for (int i = 0; i < 64000; ++i) PutLe16(CardMemory + i * 2, static_cast<uint16_t>(i * 2654435761u >> 16));
  agree("15-bit mode");
}

// Every 16-bit value, in both direct-colour layouts the cards offer, against the widening rule
// written out here: a channel's top bits repeated below it, so the full level is 255.
TEST_F(VideoCard, DirectColourPicturesWidenEveryPixelValue) {
  struct Layout {
    const char* card;
    uint16_t mode;
    int redPosition, greenPosition, greenBits;
  };
  // For 5 bits this is c << 3 | c >> 2, for 6 bits c << 2 | c >> 4. The second shift is 2 * bits -
  // 8, so the rule needs at least 4 bits.
  const auto widen = [](unsigned c, int bits) { return (c << (8 - bits) | c >> (2 * bits - 8)) & 0xFFu; };
  for (const Layout& layout : {Layout{"vbe20", 0x410D, 10, 5, 5}, Layout{"565", 0x410E, 11, 5, 6}}) {
    UseCard(layout.card);
    ASSERT_EQ(VideoBiosCall(0x4F02, layout.mode), 0x004F) << layout.card;
    std::vector<uint32_t> xrgb(320 * 200), rgba(320 * 200);
    // A frame holds 64000 pixels, so 65536 values take two frames. The second starts at 64000,
    // reaches 65535 at pixel 1535 and then wraps to 0, which is why the expected value is masked
    // to 16 bits.
    for (unsigned first = 0; first < 65536; first += 64000) {
      for (unsigned i = 0; i < 64000; ++i) PutLe16(CardMemory + i * 2, static_cast<uint16_t>(first + i));
      ASSERT_TRUE(DisplayedPicturePacked(PixelPacking::Xrgb, xrgb.data()));
      ASSERT_TRUE(DisplayedPicturePacked(PixelPacking::Rgba, rgba.data()));
      for (unsigned i = 0; i < 64000; ++i) {
        const unsigned p = (first + i) & 0xFFFFu;
        const unsigned r = widen(p >> layout.redPosition & 31u, 5);
        const unsigned g = widen(p >> layout.greenPosition & ((1u << layout.greenBits) - 1), layout.greenBits);
        const unsigned b = widen(p & 31u, 5);
        ASSERT_EQ(xrgb[i], r << 16 | g << 8 | b) << layout.card << " pixel value " << p;
        // Comparing Rgba as a number assumes a little-endian host, where the first byte, red, is
        // the lowest.
        ASSERT_EQ(rgba[i], 0xFF000000u | b << 16 | g << 8 | r) << layout.card << " pixel value " << p;
      }
    }
  }
}

TEST_F(VideoCard, NoPictureInTextModeOrInModesTheDisplayCannotShow) {
  // The buffer fits 320 x 200 only, so a refusal has to come before any byte is written; the
  // filler is checked once after all three refusals.
  std::vector<uint8_t> rgb(320 * 200 * 3, 0xAB);
  EXPECT_FALSE(DisplayedPicture(rgb.data()));
  ASSERT_EQ(VideoBiosCall(0x4F02, 0x4110), 0x004F);  // 640 x 480
  EXPECT_FALSE(DisplayedPicture(rgb.data()));
  ASSERT_EQ(VideoBiosCall(0x4F02, 0x410F), 0x004F);  // three bytes a pixel
  EXPECT_FALSE(DisplayedPicture(rgb.data()));
  for (uint8_t byte : rgb) ASSERT_EQ(byte, 0xAB);
}

TEST_F(VideoCard, ResetBringsBackThePowerOnState) {
  BiosSetVideoMode(0x13);
  OutPort(0x3C8, 0);
  OutPort(0x3C9, 33);
  // A mode, a DAC entry, a byte of card memory and a mapping are each changed first, so the checks
  // after the reset have something to undo. The old linear address must stop resolving, so a
  // program has to map the frame buffer again after a reset.
  CardMemory[5] = 1;
  const uint32_t linear = DpmiMapPhysicalAddress(kCardPhysicalBase, 64);
  ASSERT_NE(linear, 0u);
  ResetVideoCard();
  EXPECT_EQ(CurrentScreen().kind, ScreenKind::Text);
  EXPECT_EQ(CardDac[0], 0);
  EXPECT_EQ(CardMemory[5], 0);
  EXPECT_EQ(LinearPointer(linear, 1), nullptr);
  EXPECT_STREQ(SelectedVideoCardName(), "vbe20");
}

}  // namespace
