#pragma once
// A pack of random pictures written once per test program, and a test base that runs every
// test from that folder with the show's state reset. Each picture is also kept decoded here,
// straight from its palette and index bytes, so a test can build the frame it expects without
// the show's loaders.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "show/pixel.h"
#include "support/bmp_fixture.h"

struct FixturePicture {
  int32_t width = 0, height = 0;
  std::vector<BmpColour> palette;  // 256 entries
  std::vector<uint8_t> indices;    // bottom row first, as in the file
  std::vector<Rgb555> pixels;      // decoded, top row first
};

// 0-based indices into kPackItems of the pictures the title, the particle ring and the browser
// load, and of the ring's scene file.
inline constexpr int kItemRingCaption = 0;
inline constexpr int kItemRingTexture = 5;
inline constexpr int kItemRingScene = 6;
inline constexpr int kItemClosingTexture = 2;
inline constexpr int kItemClosingScene = 3;
inline constexpr int kItemClosingOverlay = 4;
inline constexpr int kItemBrowserBackground = 1;
inline constexpr int kItemBrowserPanel = 7;
inline constexpr int kItemBrowserText = 8;
inline constexpr int kItemTitleBackground = 9;
inline constexpr int kItemTitleSheet = 10;

// The random picture written for that item (only the nine pictures above exist).
const FixturePicture& Picture(int itemIndex);

// The ring's scene file in the pack: a double-sided textured quad of 800 x 400 units standing
// upright at the origin (y up), seen by "Camera01" from 1000 units in front of it, the camera
// drifting sideways and up between ticks 0 and 1600. Drawn depth-sorted and opaque, on page 0.
std::vector<uint8_t> RingFixtureScene();
// The same scene filling the closing scene's item.
std::vector<uint8_t> ClosingFixtureScene();

class ScenePackTest : public ::testing::Test {
 public:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

 protected:
  void SetUp() override;
  void TearDown() override;

  // Frame as drawn by the show, and the state the show's value tests set.
  static std::vector<Rgb555> CurrentFrame();
  static void SetMusic(uint16_t order, uint16_t row);
  static void SetTick(int32_t tick);

 private:
  static std::string packDirectory_;
  std::string previousDirectory_;
};

// For the 3D scenes: the texture pool the start-up would carve out, three zeroed pages with
// ActivePage at page 0 (the process state, the rasteriser and the 3D state with it, reset as for
// every scene test; the tear-down's reset lets go of the pool).
class Scene3DPackTest : public ScenePackTest {
 protected:
  void SetUp() override;

  std::vector<Rgb555> texturePool_;
};

// Number of pixels that differ, and a description of the first one (for failure messages).
struct FrameDifference {
  int count = 0;
  std::string first;
};
FrameDifference CompareFrames(const std::vector<Rgb555>& actual, const std::vector<Rgb555>& expected);

// The FrameBuffer equals `expected`; else the count of differing pixels and the first of them.
#define EXPECT_FRAME(expected)                                           \
  do {                                                                   \
    const FrameDifference d = CompareFrames(CurrentFrame(), (expected)); \
    EXPECT_EQ(d.count, 0) << d.first;                                    \
  } while (0)
