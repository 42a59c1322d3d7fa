// The fade table and the multiply-high constants the wide paths use in its place.
#include <gtest/gtest.h>

#include <cstdint>

#include "video/compose.h"
#include "video/compose_simd.h"

namespace {

int Expected(int level, int component) {
  int v = level * component / 30;
  return v > 31 ? 31 : v;
}

class FadeTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCompose();
    BuildFadeTable();
  }
  void TearDown() override { ResetCompose(); }
};

TEST_F(FadeTableTest, EveryEntryIsTheClampedIntegerQuotient) {
  for (int l = 0; l < kFadeLevels; ++l)
    for (int c = 0; c < kFadeLevels; ++c) EXPECT_EQ(FadeTable[l][c], Expected(l, c)) << "level " << l << " c " << c;
}

TEST_F(FadeTableTest, NamedRows) {
  for (int c = 0; c < kFadeLevels; ++c) {
    EXPECT_EQ(FadeTable[0][c], 0) << c;
    EXPECT_EQ(FadeTable[30][c], c) << c;
    EXPECT_EQ(FadeTable[31][c], c == 30 ? 31 : c) << c;
  }
  EXPECT_EQ(FadeTable[16][31], 16);
  EXPECT_EQ(FadeTable[16][1], 0);
}

TEST_F(FadeTableTest, ResetClearsTheTable) {
  ResetCompose();
  for (int l = 0; l < kFadeLevels; ++l)
    for (int c = 0; c < kFadeLevels; ++c) ASSERT_EQ(FadeTable[l][c], 0);
}

// The uniform-level kernels hold a channel at bits 5-9 and take the high half of its product
// with FadeMultiplier(level); the per-pixel-level kernels multiply first and divide by 30.
// Both must give floor(l x c / 30) for all 1024 pairs, unclamped (32 at 31 x 31).
TEST(FadeMultiplierTest, MultiplyHighIsExactForEveryLevelAndComponent) {
  for (uint32_t l = 0; l < 32; ++l) {
    uint32_t multiplier = static_cast<uint32_t>(FadeMultiplier(static_cast<int32_t>(l)));
    ASSERT_LE(multiplier, 0xFFFFu);
    for (uint32_t c = 0; c < 32; ++c) {
      EXPECT_EQ(((c << 5) * multiplier) >> 16, l * c / 30) << "level " << l << " c " << c;
      EXPECT_EQ((l * c * static_cast<uint32_t>(kDivide30Multiplier)) >> 16, l * c / 30) << "level " << l << " c " << c;
    }
  }
}

}  // namespace
