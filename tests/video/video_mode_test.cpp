// The mode search against every emulated card, and both presentations.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "host/virtual/host_virtual.h"
#include "machine/pcmemory.h"
#include "machine/videocard.h"
#include "show/show.h"
#include "support/reset_process.h"
#include "video/video.h"

namespace {

// Each test starts from reset state on the "vbe20" card; teardown selects it again, so a card
// chosen by one test does not carry over.
class VideoModeTest : public ::testing::Test {
 protected:
  void SetUp() override { Use("vbe20"); }
  void TearDown() override { Use("vbe20"); }
  // ASSERT_TRUE returns from this helper alone, so after a failed selection a test that calls it
  // directly still runs on.
  static void Use(const char* card) {
    showtest::ResetProcessState();
    ASSERT_TRUE(SelectVideoCard(card));
  }
};

TEST_F(VideoModeTest, DefaultCardFindsThe555ModeAndMapsItsFrameBuffer) {
  testing::internal::CaptureStdout();
  const int32_t mode = FindVesaMode(320, 200, 15);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_GE(mode, 0x100);
  ASSERT_LE(mode, 0x256);
  // The default card reports 16 bits per pixel with 5:5:5 masks: the mask sizes decide.
  EXPECT_EQ(ModeInfo[25], 16);
  // 5 + 5 + 5 gives 15, while a 5:6:5 mode would give 16 with the same pixel size.
  EXPECT_EQ(ModeInfo[31] + ModeInfo[33] + ModeInfo[35], 15);

  const uint32_t lfb = SetVideoMode(320, 200, 15);
  ASSERT_NE(lfb, 0u);
  // 256000 bytes is twice a 320 x 200 frame of two-byte pixels.
  ASSERT_NE(LinearPointer(lfb, 256000), nullptr);
  EXPECT_EQ(CurrentScreen().kind, ScreenKind::DirectColour);

  LinearFrameBuffer = lfb;
  FallbackMode = 0;
  // The unsigned product wraps at 32 bits and the shift keeps its top 15, so bit 15 stays clear: i
  // = 1 gives 20251 (0x4F1B).
  for (int i = 0; i < kFramePixels; ++i) FrameBuffer[i] = static_cast<Rgb555>((i * 2654435761u) >> 17);
  PresentFrame();
  EXPECT_EQ(std::memcmp(LinearPointer(lfb, kFrameBytes), FrameBuffer, kFrameBytes), 0);
}

TEST_F(VideoModeTest, OtherDepthsAndSizes) {
  EXPECT_EQ(FindVesaMode(320, 200, 16) >= 0x100, true);  // the 5:6:5 mode
  EXPECT_EQ(FindVesaMode(321, 200, 15), -1);
  EXPECT_EQ(FindVesaMode(320, 200, 12), -1);
}

// An empty message means the card must be refused without any output.
struct CardCase {
  const char* card;
  const char* message;
};

TEST_F(VideoModeTest, CardsWithoutThe15BitModeFallBack) {
  const std::array<CardCase, 3> cases{{
      {"vga", "video card is not vesa 2 compatible\n"},
      {"vbe12", "video card is not vesa 2 compatible\n"},  // even though it has the mode
      {"565", ""},                                         // 5:6:5 is depth 16, not 15
  }};
  for (const CardCase& c : cases) {
    SCOPED_TRACE(c.card);
    Use(c.card);
    testing::internal::CaptureStdout();
    EXPECT_EQ(SetVideoMode(320, 200, 15), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(CurrentScreen().kind, ScreenKind::Text);
  }
}

TEST_F(VideoModeTest, NoConventionalMemoryIsFatal) {
  Use("nodosmem");
  testing::internal::CaptureStdout();
  // Starts at a value the check below rejects, so a search that returns normally fails the test.
  int status = -1;
  try {
    FindVesaMode(320, 200, 15);
  } catch (const ProcessEnd& end) {
    status = end.status;
  }
  // Read after the catch, so the capture is closed even when the search ends by throwing.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "pas de mem conv -> impossible que ca plante là ??\n");
  EXPECT_EQ(status, 1);
}

TEST_F(VideoModeTest, FallbackPaletteAndConversion) {
  SetFallbackDisplay();
  EXPECT_EQ(CurrentScreen().kind, ScreenKind::Vga256);
  struct Case {
    Rgb555 pixel;
    uint8_t index;
    std::array<uint8_t, 3> dac;
  };
  // The index packs the top three bits of red and green and the top two of blue. 0x7C00 has red
  // 31, so 31 >> 2 = 7, index 7 << 5 = 0xE0 and DAC level 7 x 8 = 56; full blue gives 3 x 16 = 48.
  // In 0x0C63 each channel is 3, which loses all its bits and becomes black.
  const std::array<Case, 5> cases{{
      {0x7C00, 0xE0, {56, 0, 0}},
      {0x03E0, 0x1C, {0, 56, 0}},
      {0x001F, 0x03, {0, 0, 48}},
      {0x7FFF, 0xFF, {56, 56, 48}},
      {0x0C63, 0x00, {0, 0, 0}},
  }};
  FallbackMode = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixel);
    EXPECT_EQ(FallbackIndex(c.pixel), c.index);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(FallbackPalette[c.index * 3 + k], c.dac[k]);
    // The first frame pixel must land in the first byte of VGA memory.
    FrameBuffer[0] = c.pixel;
    PresentFrame();
    EXPECT_EQ(*LinearPointer(kVgaMemory, 1), c.index);
    EXPECT_EQ(CurrentScreen().dac[c.index * 3], c.dac[0]);  // loaded through the DAC ports
    EXPECT_EQ(CurrentScreen().dac[c.index * 3 + 2], c.dac[2]);
  }
}

}  // namespace
