// The named edge cases of the compositing primitives, with expectations worked out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "compose_fixture.h"
#include "video/compose.h"
#include "video/simd_target.h"
#include "video/video.h"

namespace compose_test {
namespace {

// All three channels at 31 with bit 15 clear, the largest result a saturating add can give.
constexpr Rgb555 kWhite = 0x7FFF;

// Inherits the fixture's SetUp and TearDown, so each TEST_P starts with a reset frame, a built
// fade table and the kernel set named by its parameter.
class ComposeEdgeTest : public ComposePathTest {};

// Frame filled with a, a full-width row of b added at level 31: every pixel of row 3 must be
// the expected sum, the wide kernels included.
struct SatAddCase {
  Rgb555 a, b, sum;
};

TEST_P(ComposeEdgeTest, SaturatingAdditionExamples) {
  // Each channel clamps at 31 on its own and must not carry into its neighbour. In the second case
  // blue gives 31 + 5 = 36, held at 31, while green stays 3. In the fifth, 16 + 15 just reaches 31
  // and 16 + 17 = 33 is clamped.
  const SatAddCase cases[] = {
      {MakeRgb555(20, 0, 0), MakeRgb555(20, 5, 0), MakeRgb555(31, 5, 0)},
      {MakeRgb555(0, 3, 31), MakeRgb555(0, 0, 5), MakeRgb555(0, 3, 31)},
      {kWhite, MakeRgb555(3, 17, 9), kWhite},
      {MakeRgb555(1, 2, 3), kWhite, kWhite},
      {MakeRgb555(16, 16, 16), MakeRgb555(15, 16, 17), MakeRgb555(31, 31, 31)},
      {MakeRgb555(0, 31, 0), MakeRgb555(31, 1, 31), MakeRgb555(31, 31, 31)},
      {MakeRgb555(31, 0, 31), MakeRgb555(1, 0, 1), MakeRgb555(31, 0, 31)},
  };
  for (const SatAddCase& c : cases) {
    std::vector<Rgb555> frame(kFramePixels, c.a), row(kFrameWidth, c.b);
    FillFrame(frame);
    // The source is a single row placed at y 3. Row 2 is checked too, because it must keep a.
    AddImage(row.data(), kFrameWidth, 1, kFrameWidth, 0, 3, 31);
    for (int x = 0; x < kFrameWidth; ++x) {
      ASSERT_EQ(FrameBuffer[3 * kFrameWidth + x], c.sum) << "a " << c.a << " b " << c.b << " x " << x;
      ASSERT_EQ(FrameBuffer[2 * kFrameWidth + x], c.a);
    }
  }
}

TEST_P(ComposeEdgeTest, AddImageLevels) {
  std::mt19937 rng(5);
  std::vector<Rgb555> frame = RandomPixels(rng, kFramePixels, PixelKind::Uniform);
  std::vector<Rgb555> picture = RandomPixels(rng, kFramePixels, PixelKind::Uniform);
  std::vector<Rgb555> black(kFramePixels, 0);

  // One fill serves the next three draws: each must leave the frame untouched, so the same copy
  // remains the expectation. The black source does so even at level 31, since every sum is c + 0.
  FillFrame(frame);
  AddImage(picture.data(), kFrameWidth, kFrameHeight, kFrameWidth, 0, 0, 0);
  EXPECT_EQ(FirstDifference(frame, FrameCopy()), "") << "level 0";
  AddImage(black.data(), kFrameWidth, kFrameHeight, kFrameWidth, 0, 0, 31);
  EXPECT_EQ(FirstDifference(frame, FrameCopy()), "") << "black source";
  AddImage(picture.data(), kFrameWidth, kFrameHeight, kFrameWidth, 0, 0, -1);
  EXPECT_EQ(FirstDifference(frame, FrameCopy()), "") << "level -1";

  // The frame is refilled before each later draw, because additions accumulate and a second one on
  // top would brighten the first.
  AddImage(picture.data(), 100, 50, kFrameWidth, 31, 7, 31);
  std::vector<Rgb555> at31 = FrameCopy();
  FillFrame(frame);
  AddImage(picture.data(), 100, 50, kFrameWidth, 31, 7, 40);
  EXPECT_EQ(FirstDifference(at31, FrameCopy()), "") << "level 40 against 31";
  FillFrame(frame);
  // A faded channel is c * level / 30 rounded down, so level 30 is already the identity. Level 31
  // must match it here, unlike in FadeFrame, where 31 lifts a channel of 30 to 31.
  AddImage(picture.data(), 100, 50, kFrameWidth, 31, 7, 30);
  EXPECT_EQ(FirstDifference(at31, FrameCopy()), "") << "level 30 against 31";
}

struct FadeFrameCase {
  int32_t level;
  Rgb555 before, after;
};

TEST_P(ComposeEdgeTest, FadeFrameLevels) {
  // The results follow level * c / 30, rounded down and clamped at 31. Level 16 turns 31 into 496
  // / 30 = 16 and 1 into 0; level 31 leaves 29 alone, as 899 / 30 is 29. Level 32 keeps the frame
  // instead of brightening it, and -1 blackens it like 0.
  const FadeFrameCase cases[] = {
      {30, MakeRgb555(30, 17, 31), MakeRgb555(30, 17, 31)},
      {32, MakeRgb555(30, 17, 31), MakeRgb555(30, 17, 31)},
      {31, MakeRgb555(30, 17, 31), MakeRgb555(31, 17, 31)},
      {31, MakeRgb555(29, 30, 30), MakeRgb555(29, 31, 31)},
      {0, MakeRgb555(30, 17, 31), 0},
      {-1, kWhite, 0},
      {16, MakeRgb555(31, 1, 31), MakeRgb555(16, 0, 16)},
      {16, MakeRgb555(15, 2, 30), MakeRgb555(8, 1, 16)},
      {1, MakeRgb555(31, 30, 29), MakeRgb555(1, 1, 0)},
  };
  for (const FadeFrameCase& c : cases) {
    std::vector<Rgb555> frame(kFramePixels, c.before);
    FillFrame(frame);
    FadeFrame(c.level);
    std::vector<Rgb555> expected(kFramePixels, c.after);
    EXPECT_EQ(FirstDifference(expected, FrameCopy()), "") << "level " << c.level << " pixel " << c.before;
  }
}

struct CrossFadeCase {
  int32_t level;
  Rgb555 frame, picture, after;
};

TEST_P(ComposeEdgeTest, CrossFadeFrameLevels) {
  const Rgb555 f = MakeRgb555(30, 12, 31), q = MakeRgb555(30, 6, 1);
  // The frame is weighted by level / 30 and the picture by (31 - level) / 30, each rounded down
  // before the add. At level 15 a green of 10 in both gives 150 / 30 = 5 plus 160 / 30 = 5, so 10.
  // Level -1 keeps the frame and does not show the picture as 0 does.
  const CrossFadeCase cases[] = {
      {32, f, q, f},
      {-1, f, q, f},
      {31, f, q, MakeRgb555(31, 12, 31)},  // as FadeFrame 31, nothing of the picture
      {0, f, q, MakeRgb555(31, 6, 1)},     // the picture with 30 mapped to 31
      // The weights add up to 31/30: at levels 1 and 30 a full channel meets 1 + 31 = 32, clamped.
      {1, MakeRgb555(31, 31, 0), MakeRgb555(31, 30, 6), MakeRgb555(31, 31, 6)},
      {30, MakeRgb555(31, 30, 0), MakeRgb555(31, 31, 30), MakeRgb555(31, 31, 1)},
      {15, MakeRgb555(31, 10, 0), MakeRgb555(31, 10, 31), MakeRgb555(31, 10, 16)},
  };
  for (const CrossFadeCase& c : cases) {
    std::vector<Rgb555> frame(kFramePixels, c.frame), picture(kFramePixels, c.picture);
    FillFrame(frame);
    CrossFadeFrame(c.level, picture.data());
    std::vector<Rgb555> expected(kFramePixels, c.after);
    EXPECT_EQ(FirstDifference(expected, FrameCopy()), "") << "level " << c.level;
  }
}

TEST_P(ComposeEdgeTest, ShadeGates) {
  std::mt19937 rng(9);
  std::vector<Rgb555> frame = RandomPixels(rng, kFramePixels, PixelKind::Uniform);
  std::vector<Rgb555> mask = RandomPixels(rng, kOversampledPixels, PixelKind::Uniform);
  FillFrame(frame);
  // The last argument is a gate, not a strength: -1 skips the draw, while 31 and 200 shade alike
  // because the amount comes from the mask.
  ShadeOversampled(mask.data(), 230, 90, 45, 10 << 8, -1);
  EXPECT_EQ(FirstDifference(frame, FrameCopy()), "") << "gate -1";
  ShadeOversampled(mask.data(), 230, 90, 45, 10 << 8, 31);
  std::vector<Rgb555> at31 = FrameCopy();
  EXPECT_NE(FirstDifference(frame, at31), "") << "gate 31 must draw";
  FillFrame(frame);
  ShadeOversampled(mask.data(), 230, 90, 45, 10 << 8, 200);
  EXPECT_EQ(FirstDifference(at31, FrameCopy()), "") << "gate 200 against 31";
}

// Mask blue 30 keeps the frame, 15 halves it rounding down, 0 blackens it.
TEST_P(ComposeEdgeTest, ShadeMaskValues) {
  const Rgb555 p = MakeRgb555(31, 9, 20);
  // Red and green of the mask are ignored, so MakeRgb555(7, 7, 30) acts like plain 30. At 31 this
  // pixel comes out unchanged: 31 clamps, 9 * 31 / 30 is 9 and 20 * 31 / 30 is 20.
  const struct {
    Rgb555 mask, after;
  } cases[] = {{30, p}, {MakeRgb555(7, 7, 30), p}, {15, MakeRgb555(15, 4, 10)}, {0, 0}, {31, MakeRgb555(31, 9, 20)}};
  for (const auto& c : cases) {
    std::vector<Rgb555> frame(kFramePixels, p), mask(kOversampledPixels, c.mask);
    FillFrame(frame);
    // Gate 0 still draws, unlike level 0 in AddImage.
    ShadeOversampled(mask.data(), kFrameWidth, kFrameHeight, 0, 0, 0);
    std::vector<Rgb555> expected(kFramePixels, c.after);
    EXPECT_EQ(FirstDifference(expected, FrameCopy()), "") << "mask " << c.mask;
  }
}

// Each oversampled row holds its own index, so a black frame shows which row landed where.
struct PosCase {
  int32_t pos, firstFrameRow, firstSourceRow;
};

TEST_P(ComposeEdgeTest, OversampledRowsAndPhases) {
  std::vector<Rgb555> image(kOversampledPixels);
  for (int y = 0; y < kOversampledRows; ++y)
    for (int x = 0; x < kFrameWidth; ++x) image[y * kFrameWidth + x] = static_cast<Rgb555>(y);
  // The frame row is pos >> 8, the phase is (pos >> 5) & 7 and the first source row is 7 - phase.
  // So 0x37E0 gives row 55, phase 7 and source row 0. The low five bits are dropped, which is why
  // 0x371F behaves like 0x3700.
  const PosCase cases[] = {{0x3700, 55, 7}, {0x37E0, 55, 0}, {0x3800, 56, 7}, {0x371F, 55, 7}, {0x3720, 55, 6}};
  for (const PosCase& c : cases) {
    ResetVideo();
    AddOversampled(image.data(), 64, 20, 17, c.pos, 31);
    for (int row = 0; row < kFrameHeight; ++row) {
      int i = row - c.firstFrameRow;
      Rgb555 want = (i >= 0 && i < 20) ? static_cast<Rgb555>(c.firstSourceRow + 8 * i) : 0;
      // Width 64 at x 17 covers columns 17 to 80, so these four look at both edge columns and the
      // pixel just outside each.
      ASSERT_EQ(FrameBuffer[row * kFrameWidth + 17], want) << "pos " << c.pos << " row " << row;
      ASSERT_EQ(FrameBuffer[row * kFrameWidth + 80], want) << "pos " << c.pos << " row " << row;
      ASSERT_EQ(FrameBuffer[row * kFrameWidth + 16], 0) << "left of the rectangle";
      ASSERT_EQ(FrameBuffer[row * kFrameWidth + 81], 0) << "right of the rectangle";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, ComposeEdgeTest,
                         ::testing::Values(ComposePath::Scalar, ComposePath::Sse2, ComposePath::Avx2), PathName);

TEST(OversampledImageTest, WholeRowsAndHalfway) {
  std::mt19937 rng(4);
  std::vector<Rgb555> picture = RandomPixels(rng, kFramePixels, PixelKind::Uniform);
  std::vector<Rgb555> image(kOversampledPixels);
  BuildOversampledImage(picture.data(), image.data());
  for (int r = 0; r < kFrameHeight; ++r) {
    for (int x = 0; x < kFrameWidth; ++x) {
      Rgb555 p = picture[r * kFrameWidth + x];
      ASSERT_EQ(image[8 * r * kFrameWidth + x], p) << "row " << r;
      // Row 8r + 4 lies halfway to the next picture row. The last row has no successor and is
      // blended with itself, so its halfway row equals p.
      Rgb555 n = picture[(r + 1 < kFrameHeight ? r + 1 : r) * kFrameWidth + x];
      Rgb555 half = MakeRgb555((RedOf(p) + RedOf(n)) / 2, (GreenOf(p) + GreenOf(n)) / 2, (BlueOf(p) + BlueOf(n)) / 2);
      ASSERT_EQ(image[(8 * r + 4) * kFrameWidth + x], half) << "row " << r;
    }
  }
}

TEST(ComposePathSelection, ScalarAndSse2AreAlwaysThere) {
  // No fixture runs here, so the test resets the selection itself, at the end as well so that a
  // forced path cannot leak into later tests.
  ResetCompose();
  EXPECT_TRUE(ComposePathAvailable(ComposePath::Scalar));
  EXPECT_TRUE(SelectComposePath(ComposePath::Scalar));
  EXPECT_EQ(ActiveComposePath(), ComposePath::Scalar);
  ResetCompose();
  EXPECT_EQ(ActiveComposePath(), BestComposePath());
#if defined(ZEB_SIMD_SSE2)
  EXPECT_TRUE(ComposePathAvailable(ComposePath::Sse2));
  EXPECT_NE(BestComposePath(), ComposePath::Scalar);
#endif
  ResetCompose();
}

}  // namespace
}  // namespace compose_test
