// The closing scene against frames built here from its parts: the 3D frame drawn on black, then
// the overlay's three bands added with the reference primitives from the fixture picture, the top
// band's level from the pulse worked out here. Also the set-up's projection, loads and page, and
// the end request after 1200 ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "musl/maths.h"

#include "keyboard/keyboard.h"
#include "raster/raster.h"
#include "scene3d/scene.h"
#include "scenes/scene_fixture.h"
#include "scenes/scenes.h"
#include "show/show.h"
#include "support/reference_compose.h"
#include "video/video.h"

namespace {

constexpr Rgb555 kRingLeftOver = 0x2D6B;

class ClosingSceneTest : public Scene3DPackTest {
 protected:
  void SetUp() override {
    Scene3DPackTest::SetUp();
    // Page 0, which the fixture scene's faces name, holds what the ring scene left there.
    std::fill(texturePool_.begin(), texturePool_.begin() + 65536, kRingLeftOver);
    // The ring scene drew its last face from page 1: the texture goes there.
    ActivePage = TexturePool + 65536;
    SetUpClosing();
  }

  // The level the top band is added with at `frame`: |trunc(16 cos(0.1 frame))| + 15, capped at
  // 29, with 0.1 the single-precision constant.
  static int32_t TopLevel(int32_t frame) {
    const double v = std::trunc(musl::cos(frame * static_cast<double>(0.1f)) * 16.0);
    const int32_t level = static_cast<int32_t>(std::fabs(v)) + 15;
    return level > 29 ? 29 : level;
  }

  static std::vector<Rgb555> SceneAt(int32_t frame) {
    std::memset(FrameBuffer, 0, kFrameBytes);
    SceneFrame = frame;
    RenderScene3D();
    return CurrentFrame();
  }

  static std::vector<Rgb555> Expected(int32_t frame) {
    std::vector<Rgb555> f = SceneAt(frame);
    const Rgb555* overlay = Picture(kItemClosingOverlay).pixels.data();
    ref::AddImage(f.data(), overlay + 30 * 320, 320, 80, 320, 0, 0, TopLevel(frame));
    ref::AddImage(f.data(), overlay + 155 * 320, 320, 15, 320, 0, 160, 31);
    ref::AddImage(f.data(), overlay + 170 * 320, 320, 20, 320, 0, 175, 31);
    return f;
  }

  static void DrawAt(int32_t startTick, int32_t frame) {
    SceneStartTick = startTick;
    SetTick(startTick + frame);
    DrawClosingFrame();
  }
};

TEST_F(ClosingSceneTest, SetUpWidensTheViewAndLoadsIntoTheActivePage) {
  ASSERT_NE(ClosingScene, nullptr);
  EXPECT_EQ(ActiveScene, ClosingScene);
  EXPECT_EQ(ClosingScene->projScale, 128.0f);
  EXPECT_EQ(ClosingScene->nearScale, 128.0f / ClosingScene->nearZ);
  EXPECT_FLOAT_EQ(ClosingScene->nearScale, 25.6f);
  // Page 1, bitmap rows bottom first; pages 0 and 2 untouched.
  const FixturePicture& texture = Picture(kItemClosingTexture);
  for (int row = 0; row < 256; ++row) {
    ASSERT_EQ(0, std::memcmp(TexturePool + 65536 + row * 256, texture.pixels.data() + (255 - row) * 256, 512)) << row;
  }
  EXPECT_TRUE(std::all_of(TexturePool, TexturePool + 65536, [](Rgb555 v) { return v == kRingLeftOver; }));
  EXPECT_TRUE(std::all_of(TexturePool + 2 * 65536, TexturePool + 3 * 65536, [](Rgb555 v) { return v == 0; }));
  ASSERT_NE(ClosingOverlay, nullptr);
  EXPECT_EQ(0, std::memcmp(ClosingOverlay, Picture(kItemClosingOverlay).pixels.data(), kFrameBytes));
}

TEST_F(ClosingSceneTest, TopBandPulses) {
  // 29 at the cosine's peaks (every pi / 0.1 ticks), 15 between them.
  EXPECT_EQ(TopLevel(0), 29);
  EXPECT_EQ(TopLevel(16), 15);
  EXPECT_EQ(TopLevel(31), 29);
  EXPECT_EQ(TopLevel(47), 15);
}

TEST_F(ClosingSceneTest, FramesAreTheSceneUnderThreeBands) {
  int lit = 0;
  for (int32_t frame : {0, 1, 8, 16, 31, 100, 333, 600, 999, 1200, 1201, 1500}) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    const std::vector<Rgb555> expected = Expected(frame);  // drawn first: it uses the FrameBuffer
    DrawAt(40, frame);
    EXPECT_EQ(SceneFrame, frame);
    for (Rgb555 p : CurrentFrame()) lit += p != 0;
    EXPECT_FRAME(expected);
  }
  EXPECT_GT(lit, 0);
}

// Frame rows 80 to 159 and 195 to 199 hold the 3D scene alone, whatever the bands are.
TEST_F(ClosingSceneTest, RowsBetweenAndBelowTheBandsShowOnlyTheScene) {
  const std::vector<Rgb555> scene = SceneAt(250);
  DrawAt(0, 250);
  const std::vector<Rgb555> shown = CurrentFrame();
  auto rowsEqual = [&](int first, int last) {
    return std::equal(shown.begin() + first * 320, shown.begin() + (last + 1) * 320, scene.begin() + first * 320);
  };
  // The fixture's quad stands in the middle rows.
  EXPECT_TRUE(std::any_of(scene.begin() + 80 * 320, scene.begin() + 160 * 320, [](Rgb555 p) { return p != 0; }));
  EXPECT_TRUE(rowsEqual(80, 159));
  EXPECT_TRUE(rowsEqual(195, 199));
  EXPECT_FALSE(rowsEqual(0, 79));  // the overlay's random pixels are never all black
}

TEST_F(ClosingSceneTest, EndAskedForAfter1200Ticks) {
  struct Case {
    int32_t frame;
    int32_t endRequest;
  };
  for (const Case& c : {Case{0, 0}, Case{1199, 0}, Case{1200, 0}, Case{1201, 1}, Case{1250, 1}}) {
    EndRequest = 0;
    DrawAt(5000, c.frame);
    EXPECT_EQ(EndRequest, c.endRequest) << c.frame;
  }
  // An end already asked for (Escape) is never taken back.
  EndRequest = 1;
  DrawAt(5000, 10);
  EXPECT_EQ(EndRequest, 1);
}

}  // namespace
