// The title scene against frames built here from the fixture pictures with the reference
// primitives: fade-in levels, the logo's row gate, the flash, the bobbing and the final fade.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "musl/maths.h"

#include "host/virtual/host_virtual.h"
#include "scenes/scene_fixture.h"
#include "scenes/scenes.h"
#include "show/show.h"
#include "support/reference_compose.h"
#include "video/compose.h"

namespace {

// The expanded sheet has eight rows for each sheet row, so the shadow, from sheet row 73 on,
// starts at row 584.
constexpr int kShadowRegionRow = 8 * 73;

class TitleSceneTest : public ScenePackTest {
 protected:
  void SetUp() override {
    // The base set-up comes first: it enters the pack's folder and resets the state that
    // SetUpTitle() then fills.
    ScenePackTest::SetUp();
    SetUpTitle();
    oversampled_.resize(kOversampledPixels);
    // Expanded from the fixture's decoded sheet and not from TitleOversampled, so the expected
    // frames do not depend on the show's own expansion.
    ref::BuildOversampledImage(Picture(kItemTitleSheet).pixels.data(), oversampled_.data());
  }

  const Rgb555* Background() const { return Picture(kItemTitleBackground).pixels.data(); }
  const Rgb555* Logo() const { return oversampled_.data(); }
  const Rgb555* Shadow() const { return oversampled_.data() + kShadowRegionRow * kFrameWidth; }

  // logoLevel < 0 draws no logo (as the primitive does).
  std::vector<Rgb555> ExpectedFirstPhase(int32_t backgroundLevel, int32_t logoLevel) const {
    std::vector<Rgb555> frame(kFramePixels, 0);
    ref::AddImage(frame.data(), Background(), 320, 200, 320, 0, 0, backgroundLevel);
    // The positions are in 1/256 steps: 0x2F00 is 47 x 256 and 0x3700 is 55 x 256, the points the
    // second phase bobs around. The shadow is drawn even when the logo level hides the logo, and
    // before it, so the logo lies on top.
    ref::ShadeOversampled(frame.data(), Shadow(), 230, 90, 35, 0x2F00, 31);
    ref::AddOversampled(frame.data(), Logo(), 210, 70, 45, 0x3700, logoLevel);
    return frame;
  }

  std::vector<Rgb555> ExpectedSecondPhase(int32_t shadowPos, int32_t logoPos, int32_t flashLevel,
                                          int32_t fadeLevel) const {
    // Unlike the first phase, this one starts from the full background instead of black.
    std::vector<Rgb555> frame(Background(), Background() + kFramePixels);
    ref::ShadeOversampled(frame.data(), Shadow(), 230, 90, 35, shadowPos, 31);
    ref::AddOversampled(frame.data(), Logo(), 210, 70, 45, logoPos, 31);
    // The flash adds the background once more over the finished picture; the fade then applies to
    // the sum.
    ref::AddImage(frame.data(), Background(), 320, 200, 320, 0, 0, flashLevel);
    ref::FadeFrame(frame.data(), fadeLevel);
    return frame;
  }

  // The music order picks the phase, 0 for the first and 1 or 2 for the second; row and tick give
  // the moment within it.
  void DrawAt(uint16_t order, uint16_t row, int32_t tick) {
    SetMusic(order, row);
    SetTick(tick);
    DrawTitleFrame();
  }

  std::vector<Rgb555> oversampled_;
};

TEST_F(TitleSceneTest, SetUpLoadsSheetAndBackgroundAndExpandsTheSheet) {
  const FixturePicture& sheet = Picture(kItemTitleSheet);
  const FixturePicture& background = Picture(kItemTitleBackground);
  ASSERT_NE(TitleSheet, nullptr);
  ASSERT_NE(TitleBackground, nullptr);
  ASSERT_NE(TitleOversampled, nullptr);
  EXPECT_EQ(0, std::memcmp(TitleSheet, sheet.pixels.data(), kFrameBytes));
  EXPECT_EQ(0, std::memcmp(TitleBackground, background.pixels.data(), kFrameBytes));
  // Rows past 1592 blend with a row that does not exist; the scene never reads them.
  const std::size_t compared = std::size_t{1593} * kFrameWidth;
  // The last sheet row, 199, expands from row 1592, so rows 0 to 1592 are compared.
  EXPECT_EQ(0, std::memcmp(TitleOversampled, oversampled_.data(), compared * sizeof(Rgb555)));
}

TEST_F(TitleSceneTest, PresentsEveryFrameItDraws) {
  const uint64_t before = VirtualHost.presentedFrames;
  DrawAt(0, 0, 10);
  DrawAt(1, 0, 20);
  EXPECT_EQ(VirtualHost.presentedFrames, before + 2);
}

TEST_F(TitleSceneTest, TickZeroIsBlack) {
  // Row 10 is past the logo's row gate, so there the black comes from the levels alone: the
  // background is at 0 and the logo at 31 - 300 / 4 = -44.
  for (uint16_t row : {0, 10}) {
    DrawAt(0, row, 0);
    EXPECT_EQ(CurrentFrame(), std::vector<Rgb555>(kFramePixels, 0)) << "row " << row;
  }
}

TEST_F(TitleSceneTest, LogoHiddenBeforeRowSeven) {
  const std::vector<Rgb555> withoutLogo = ExpectedFirstPhase(31, -1);
  const std::vector<Rgb555> withLogo = ExpectedFirstPhase(31, 31);
  // If both frames were equal, the loops below could not tell a hidden logo from a drawn one.
  ASSERT_NE(withoutLogo, withLogo);
  for (uint16_t row : {0, 1, 6}) {
    SCOPED_TRACE(row);
    // At tick 400 both fade-ins have reached 31, which leaves the row as the only thing that
    // decides about the logo.
    DrawAt(0, row, 400);
    EXPECT_FRAME(withoutLogo);
  }
  for (uint16_t row : {7, 8, 64}) {
    SCOPED_TRACE(row);
    DrawAt(0, row, 400);
    EXPECT_FRAME(withLogo);
  }
}

TEST_F(TitleSceneTest, FirstPhaseFadeInLevels) {
  // Background floor(tick x 32 / 355); logo 31 - ((300 - tick) / 4), truncated toward zero.
  struct Case {
    int32_t tick, backgroundLevel, logoLevel;
  };
  // At tick 172 the logo level is 31 - 128 / 4 = -1, at 173 it is 31 - 127 / 4 = 0. Lower results
  // are entered as -1, since each negative level draws no logo, and levels stop at 31.
  const Case cases[] = {
      {1, 0, -1},     {12, 1, -1},   {172, 15, -1}, {173, 15, 0},  {176, 15, 0},
      {177, 15, 1},   {296, 26, 30}, {297, 26, 31}, {343, 30, 31}, {344, 31, 31},
      {1000, 31, 31},  // no final fade while the music is in its first pattern
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tick);
    // Row 20 is past the row gate, so the tick alone sets the logo level.
    DrawAt(0, 20, c.tick);
    EXPECT_FRAME(ExpectedFirstPhase(c.backgroundLevel, c.logoLevel));
  }
}

TEST_F(TitleSceneTest, SecondPhaseStartsWithFlashAtRest) {
  DrawAt(1, 0, 500);
  EXPECT_EQ(SceneStartTick, 500);
  EXPECT_EQ(SceneFrame, 0);
  // With SceneFrame 0 the sine is 0, so both positions are at rest and the flash is at its full
  // 31. The fade level (1000 - 500) / 6 = 83 is above 31, hence the 32 that changes nothing.
  EXPECT_FRAME(ExpectedSecondPhase(0x2F00, 0x3700, 31, 32));
  // The start tick stays once taken.
  DrawAt(1, 3, 510);
  EXPECT_EQ(SceneStartTick, 500);
  EXPECT_EQ(SceneFrame, 10);
}

TEST_F(TitleSceneTest, LogoAndShadowBobTogether) {
  // The rate is the single-precision float with this bit pattern, multiplied in double.
  const double rate = static_cast<double>(std::bit_cast<float>(0x3C9D89D9u));
  // A start tick set beforehand is kept, so SceneFrame equals t in each round.
  SceneStartTick = 100;
  for (int32_t t : {1, 13, 31, 40, 82, 163, 245, 300, 600}) {
    SCOPED_TRACE(t);
    // The positions are truncated to integers, so a sine differing in its last bit could move them
    // by a step; musl's version avoids depending on the platform's library.
    const double s = musl::sin(t * rate);
    const auto shadow = static_cast<int32_t>((s * 5.0 + 47.0) * 256.0);
    const auto logo = static_cast<int32_t>((s * 8.0 + 55.0) * 256.0);
    // The logo swings 8 around 55, so it stays from 47 to 63.
    EXPECT_GE(logo, 47 * 256);
    EXPECT_LT(logo, 64 * 256);
    // Even t uses order 1 and odd t order 2, which shows that the second phase continues past
    // order 1.
    DrawAt(t % 2 == 0 ? 1 : 2, 5, 100 + t);
    EXPECT_EQ(SceneFrame, t);
    // The flash loses one level per tick: 30 at t = 1, 0 at t = 31 and negative, so gone, from t =
    // 32.
    EXPECT_FRAME(ExpectedSecondPhase(shadow, logo, 31 - t, 32));
  }
}

TEST_F(TitleSceneTest, SecondPhaseFinalFadeLevels) {
  struct Case {
    // For example, tick 808 gives 192 / 6 = 32 and leaves the frame alone, 809 gives 191 / 6 = 31,
    // and 995 gives 5 / 6 = 0.
    int32_t tick, fadeLevel;
  };
  // (1000 - tick) / 6 below tick 1000, 0 from then on; above 31 the frame is left as it is.
  const Case cases[] = {{808, 32}, {809, 31}, {815, 30}, {821, 29}, {994, 1}, {995, 0}, {1000, 0}, {5000, 0}};
  // With this start the first case is already at SceneFrame 807, long after the flash, so the
  // expected frames pass -1 for it.
  SceneStartTick = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tick);
    const double s = musl::sin((c.tick - 1) * static_cast<double>(std::bit_cast<float>(0x3C9D89D9u)));
    DrawAt(1, 10, c.tick);
    EXPECT_FRAME(ExpectedSecondPhase(static_cast<int32_t>((s * 5.0 + 47.0) * 256.0),
                                     static_cast<int32_t>((s * 8.0 + 55.0) * 256.0), -1, c.fadeLevel));
  }
  DrawAt(1, 10, 995);
  // Compared with plain zeros, so the black end does not rest on the reference fade.
  EXPECT_EQ(CurrentFrame(), std::vector<Rgb555>(kFramePixels, 0));
}

}  // namespace
