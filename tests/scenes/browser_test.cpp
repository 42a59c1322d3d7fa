// The invitation browser against frames built here from the fixture pictures with the reference
// primitives and an orbit integrated here on its own: scrolling by keys and mouse, the clamp,
// the panel's pulse and the growing trail of dots.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "musl/maths.h"

#include "host/virtual/host_virtual.h"
#include "keyboard/keyboard.h"
#include "machine/mouse.h"
#include "scenes/scene_fixture.h"
#include "scenes/scenes.h"
#include "scenes/scenes_internal.h"
#include "show/show.h"
#include "support/reference_compose.h"

namespace {

// Draws browser frames and compares them pixel for pixel with frames composed independently by
// Expected. The tests drive the scene through its globals: they set scroll, dot count, start tick,
// held keys or mouse status, call DrawBrowserFrame, then check both the picture and the state left
// behind. Within one frame the scroll is clamped first, the picture is drawn from it, and only
// then do keys and mouse move it and the trail grow. So input shows up one frame later, and state
// carries over between draws unless a test resets it.
constexpr uint8_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F, kF6 = 0x40, kF7 = 0x41,
                  kF8 = 0x42, kUp = 0x48, kDown = 0x50, kHome = 0x47, kEnd = 0x4F, kPageUp = 0x49,
                  kPageDown = 0x51, kEnter = 0x1C;

// The orbit as the scene is meant to draw it: single-precision state, double arithmetic, dots
// rounded to nearest with ties to even, those off the frame (or not finite) left out.
// Returns the number of dots that landed in the frame.
int AddOrbitDots(std::vector<Rgb555>& frame, int32_t steps, int64_t t) {
  // Only c depends on time, so one t gives one fixed orbit and the dot count just decides how far
  // along it is drawn. At t = 0, c is about -0.19.
  const float c = static_cast<float>(2.5 * musl::sin(0.0005 * static_cast<double>(t) - 1.57) + 2.31);
  // These doubles hold the widened single-precision constants; plain 0.004 or 0.2 would differ
  // slightly and shift later dots.
  const double dt = 0.004f, p = 0.2f, q = 0.2f;
  float x = 1.0f, y = 1.0f, z = 1.0f;
  int landed = 0;
  for (int32_t i = 0; i < steps; ++i) {
    // All three new values come from the old x, y and z, so none may be stored early. Each is
    // narrowed to float once per step, and that rounding feeds the next step. From (1, 1, 1) at t
    // = 0 the first step gives about (1, 1.0048, 1.0056).
    const float nx = static_cast<float>((double{x} + double{y} * dt) - double{z} * dt);
    const float ny = static_cast<float>((double{y} + double{x} * dt) + (q * double{y}) * dt);
    const float nz = static_cast<float>(((double{z} + p * dt) + (double{x} * double{z}) * dt) -
                                        (double{c} * double{z}) * dt);
    x = nx;
    y = ny;
    z = nz;
    // That first dot has sx 6.54 and sy about 2.73, which round to column 7 + 140 = 147 and row -3
    // + 198 = 195.
    const float sx = static_cast<float>(double{x} * 6.0 * 1.09);
    const float sy = static_cast<float>(double{z} * 3.0 * 1.09 * 0.83);
    // A NaN would pass the range test below, since all its comparisons are false, and then be cast
    // to an index. The orbit itself has already advanced, so skipping loses only the dot.
    if (!std::isfinite(sx) || !std::isfinite(sy)) continue;
    const double column = std::nearbyint(static_cast<double>(sx)) + 140.0;
    const double row = std::nearbyint(-static_cast<double>(sy)) + 198.0;
    // Tested while still double, because a negative or huge value cannot be converted to size_t
    // meaningfully.
    if (column < 0.0 || column >= 320.0 || row < 0.0 || row >= 200.0) continue;
    Rgb555& pixel = frame[static_cast<std::size_t>(row) * kFrameWidth + static_cast<std::size_t>(column)];
    // Dots on the same pixel add up until they saturate, and landed counts each of them.
    pixel = ref::SatAdd(pixel, 0x1441);
    ++landed;
  }
  return landed;
}

// |trunc(cos(scroll x 0.02f) x 24)| + 7.
int32_t PanelLevelFor(int32_t scroll) {
  // Scroll 5 gives 0.995 x 24 = 23.88, cut to 23, so level 30. Scroll 79 is close to a quarter
  // turn and gives 0, so level 7, the lowest.
  const double v = std::trunc(musl::cos(scroll * static_cast<double>(0.02f)) * 24.0);
  return static_cast<int32_t>(std::fabs(v)) + 7;
}

class BrowserSceneTest : public ScenePackTest {
 protected:
  void SetUp() override {
    ScenePackTest::SetUp();
    SetUpBrowser();
    // With this status mouse motion counts; with 0 it is dropped.
    MouseStatus = 0xFFFF;
  }

  std::vector<Rgb555> Expected(int32_t scroll, int32_t dots, int64_t t, int32_t panelLevel,
                               int* landed = nullptr) const {
    const FixturePicture& background = Picture(kItemBrowserBackground);
    // A copy, so the shared fixture picture stays unchanged.
    std::vector<Rgb555> frame = background.pixels;
    const int count = AddOrbitDots(frame, dots, t);
    if (landed != nullptr) *landed = count;
    // The text is 200 pixels wide, so scroll x 200 skips whole rows. It has 2720 rows and 200 are
    // shown, so scroll must lie in 0 to 2520 here.
    ref::AddImage(frame.data(), Picture(kItemBrowserText).pixels.data() + scroll * 200, 200, 200, 200, 110, 0, 31);
    ref::AddImage(frame.data(), Picture(kItemBrowserPanel).pixels.data(), 180, 200, 180, 0, 0, panelLevel);
    return frame;
  }
  std::vector<Rgb555> Expected(int32_t scroll, int32_t dots, int64_t t) const {
    return Expected(scroll, dots, t, PanelLevelFor(scroll));
  }

  static void Hold(const std::vector<uint8_t>& keys) {
    // Clearing first makes Hold({}) release everything; otherwise keys stay down for all following
    // frames.
    std::memset(KeyState, 0, kKeyStateSize);
    for (uint8_t key : keys) KeyState[key] = 1;
  }
};

TEST(BrowserRounding, TiesGoToEven) {
  struct Case {
    float value, rounded;
  };
  // 2.4999998 and 2.5000002 are the floats next to 2.5, so they catch a tie test that is too wide.
  // For -0.4 a result of -0.0 also passes, as it compares equal to 0.
  const Case cases[] = {{2.5f, 2.0f},   {3.5f, 4.0f},   {-2.5f, -2.0f},      {-3.5f, -4.0f},
                        {0.5f, 0.0f},   {1.5f, 2.0f},   {2.4999998f, 2.0f},  {2.5000002f, 3.0f},
                        {-0.4f, 0.0f},  {139.5f, 140.0f}, {4194303.5f, 4194304.0f}, {0.0f, 0.0f}};
  for (const Case& c : cases) EXPECT_EQ(RoundTiesToEven(c.value), c.rounded) << c.value;
  // A dot at sx 2.5 lands in column 142, at 3.5 in column 144.
  EXPECT_EQ(static_cast<int>(RoundTiesToEven(2.5f)) + 140, 142);
  EXPECT_EQ(static_cast<int>(RoundTiesToEven(3.5f)) + 140, 144);
  std::mt19937 random(5);
  std::uniform_real_distribution<float> any(-4194303.0f, 4194303.0f), small(-400.0f, 400.0f);
  for (int i = 0; i < 200000; ++i) {
    // Odd turns snap to whole or half numbers (3.3 becomes 7 / 2 = 3.5), so exact ties come up
    // often, which the wide range alone would rarely give.
    const float v = i % 2 == 0 ? any(random) : std::round(small(random) * 2.0f) / 2.0f;
    ASSERT_EQ(RoundTiesToEven(v), std::nearbyint(v)) << v;
  }
}

TEST_F(BrowserSceneTest, SetUpLoadsItsPicturesAndStartsAtTheTop) {
  ASSERT_NE(BrowserText, nullptr);
  ASSERT_NE(BrowserBackground, nullptr);
  ASSERT_NE(BrowserPanel, nullptr);
  EXPECT_EQ(0, std::memcmp(BrowserText, Picture(kItemBrowserText).pixels.data(), 200 * 2720 * 2));
  EXPECT_EQ(0, std::memcmp(BrowserBackground, Picture(kItemBrowserBackground).pixels.data(), kFrameBytes));
  EXPECT_EQ(0, std::memcmp(BrowserPanel, Picture(kItemBrowserPanel).pixels.data(), 180 * 200 * 2));
  EXPECT_EQ(ScrollPosition, 0);
  EXPECT_EQ(DotCount, 0);
  EXPECT_EQ(DotColour, 0x1441);
}

TEST_F(BrowserSceneTest, FirstFrameTakesStartTickAndDrawsNoDots) {
  SetTick(777);
  const uint64_t presented = VirtualHost.presentedFrames;
  DrawBrowserFrame();
  EXPECT_EQ(VirtualHost.presentedFrames, presented);  // the main routine presents, not the browser
  EXPECT_EQ(SceneStartTick, 777);
  // Set-up leaves the scroll at 0; the clamp raises it to 5 before drawing.
  EXPECT_FRAME(Expected(5, 0, 0));
  EXPECT_EQ(DotCount, 10);

  SetTick(778);
  DrawBrowserFrame();
  EXPECT_EQ(SceneStartTick, 777);
  int landed = 0;
  const std::vector<Rgb555> expected = Expected(5, 10, 1, 30, &landed);
  EXPECT_EQ(landed, 10);
  EXPECT_FRAME(expected);
  // Guards against a background so bright that the dots would leave no trace.
  EXPECT_NE(expected, Expected(5, 0, 1));
  EXPECT_EQ(DotCount, 20);
}

TEST_F(BrowserSceneTest, FullTrailFollowsTheOrbitAtSeveralTimes) {
  // With a start tick of 3, the orbit must follow elapsed time and not the tick itself.
  SceneStartTick = 3;
  ScrollPosition = 1000;
  int landedSomewhere = 0;
  // 18, 160 and 266 each hold a dot whose sy is exactly halfway between two rows, 2700 and 3163
  // one whose sx is halfway between two columns: only ties to even puts them where expected.
  for (int64_t t : {0, 1, 18, 160, 266, 2000, 2700, 3142, 3163, 6283, 9425, 12000}) {
    SCOPED_TRACE(t);
    DotCount = 5000;
    SetTick(static_cast<int32_t>(3 + t));
    DrawBrowserFrame();
    int landed = 0;
    EXPECT_FRAME(Expected(1000, 5000, t, PanelLevelFor(1000), &landed));
    landedSomewhere += landed;
    EXPECT_EQ(DotCount, 5000);
  }
  // If no dot ever landed, the comparisons above would prove nothing about the orbit.
  EXPECT_GT(landedSomewhere, 0);
}

TEST_F(BrowserSceneTest, DotCountGrowsByTenUpTo5000) {
  struct Case {
    int32_t before, after;
  };
  // From 4995 the count still grows, but stops at the cap instead of reaching 5005.
  for (const Case& c : {Case{0, 10}, Case{4980, 4990}, Case{4990, 5000}, Case{4995, 5000}, Case{5000, 5000}}) {
    DotCount = c.before;
    DrawBrowserFrame();
    EXPECT_EQ(DotCount, c.after) << c.before;
  }
}

TEST_F(BrowserSceneTest, ScrollClampedBeforeDrawing) {
  struct Case {
    int32_t before, shown;
  };
  // 2520 is 2720 text rows less the 200 on screen.
  const Case cases[] = {{0, 5},       {4, 5},       {5, 5},          {6, 6},
                        {2520, 2520}, {2521, 2520}, {INT_MIN, 5},    {INT_MAX, 2520}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    ScrollPosition = c.before;
    // Each draw adds ten dots, so without this later cases would show a trail.
    DotCount = 0;
    DrawBrowserFrame();
    EXPECT_EQ(ScrollPosition, c.shown);
    EXPECT_FRAME(Expected(c.shown, 0, 0));
  }
}

TEST_F(BrowserSceneTest, HomeAndEndShowTheEndsInTheNextFrame) {
  struct Case {
    uint8_t key;
    int32_t set, shown;
  };
  for (const Case& c : {Case{kHome, 0, 5}, Case{kEnd, 2700, 2520}}) {
    SCOPED_TRACE(c.key);
    ScrollPosition = 1000;
    DotCount = 0;
    Hold({c.key});
    DrawBrowserFrame();
    EXPECT_FRAME(Expected(1000, 0, 0));
    EXPECT_EQ(ScrollPosition, c.set);
    // A key still held would set the scroll again after drawing and hide the clamped value checked
    // below.
    Hold({});
    DotCount = 0;
    DrawBrowserFrame();
    EXPECT_EQ(ScrollPosition, c.shown);
    EXPECT_FRAME(Expected(c.shown, 0, 0));
  }
}

// Held keys act one after another in a fixed order, whatever order they are listed in: a jump
// replaces the position, a step adds to it. F8 with Page Down gives 2517 + 150 = 2667, while Down
// with Home gives 0 because Home comes later. Results are stored unclamped, hence the -50.
TEST_F(BrowserSceneTest, KeyTableInOrder) {
  struct Case {
    std::vector<uint8_t> keys;
    int32_t before, after;
  };
  const Case cases[] = {
      {{kF1}, 1000, 5},          {{kF2}, 1000, 218},         {{kF3}, 1000, 738},
      {{kF4}, 1000, 1170},       {{kF5}, 1000, 1362},        {{kF6}, 1000, 1582},
      {{kF7}, 1000, 1888},       {{kF8}, 1000, 2517},        {{kUp}, 1000, 996},
      {{kDown}, 1000, 1004},     {{kHome}, 1000, 0},         {{kEnd}, 1000, 2700},
      {{kPageUp}, 1000, 850},    {{kPageDown}, 1000, 1150},  {{kF1, kF3}, 1000, 738},
      {{kF8, kPageDown}, 1000, 2667}, {{kDown, kHome}, 1000, 0}, {{kF3, kDown}, 1000, 742},
      {{kUp, kF2}, 1000, 214},   {{kUp, kDown}, 1000, 1000}, {{kEnd, kPageUp}, 1000, 2550},
      {{kUp}, 5, 1},             {{kPageUp}, 100, -50},      {{kEnter}, 1000, 1000},
      {{}, 1000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "from " << c.before << " to " << c.after);
    ScrollPosition = c.before;
    Hold(c.keys);
    DrawBrowserFrame();
    EXPECT_EQ(ScrollPosition, c.after);
  }
  // F8 with Page Down overshoots; the next frame clamps and shows the last window.
  ScrollPosition = 1000;
  Hold({kF8, kPageDown});
  DrawBrowserFrame();
  Hold({});
  DotCount = 0;
  DrawBrowserFrame();
  EXPECT_EQ(ScrollPosition, 2520);
  EXPECT_FRAME(Expected(2520, 0, 0));
}

TEST_F(BrowserSceneTest, HeldDownScrollsFourRowsAFrame) {
  ScrollPosition = 100;
  Hold({kDown});
  for (int32_t frame = 0; frame < 5; ++frame) {
    SCOPED_TRACE(frame);
    DrawBrowserFrame();
    // The tick never moves here, so elapsed time stays 0 while the trail grows by ten dots a
    // frame.
    EXPECT_FRAME(Expected(100 + 4 * frame, 10 * frame, 0));
    EXPECT_EQ(ScrollPosition, 104 + 4 * frame);
  }
}

TEST_F(BrowserSceneTest, MouseMotionHalvedWithArithmeticShift) {
  struct Case {
    uint16_t status;
    int motion, change;
  };
  // The shift rounds down, so -1 moves a row but 1 does not, and -7 gives -4 where division would
  // give -3. The lost half is not carried over: 1 straight after -1 still gives 0.
  const Case cases[] = {{0xFFFF, -1, -1}, {0xFFFF, 1, 0},     {0xFFFF, -2, -1},  {0xFFFF, 2, 1},
                        {0xFFFF, -7, -4}, {0xFFFF, 9, 4},     {0xFFFF, 0, 0},    {0xFFFF, -300, -150},
                        {0, -40, 0},      {0, 40, 0},         {0, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "status " << c.status << " motion " << c.motion);
    MouseStatus = c.status;
    ScrollPosition = 1000;
    MouseAddMotion(0, c.motion);
    DrawBrowserFrame();
    EXPECT_EQ(ScrollPosition, 1000 + c.change);
  }
}

TEST_F(BrowserSceneTest, WithoutMouseDriverMotionIsReadAndDroppedKeysStillWork) {
  MouseStatus = 0;
  ScrollPosition = 1000;
  // If counted, this would add 20 rows; the 1004 below comes from Down alone.
  MouseAddMotion(0, 40);
  Hold({kDown});
  DrawBrowserFrame();
  EXPECT_EQ(ScrollPosition, 1004);
  // The motion was taken from the counters in that frame: a driver appearing later sees none.
  MouseStatus = 0xFFFF;
  Hold({});
  DrawBrowserFrame();
  EXPECT_EQ(ScrollPosition, 1004);
}

TEST_F(BrowserSceneTest, PanelPulsesWithScrollPosition) {
  struct Case {
    int32_t scroll, level;
  };
  // Levels are written out so that a mistake in PanelLevelFor cannot hide one in the scene.
  // Between 14 and 15 the product falls from 23.07 to 22.93, so the level drops by one; at 218 the
  // cosine is negative, and -8.28 becomes 8 + 7 = 15.
  const Case cases[] = {{5, 30}, {10, 30}, {14, 30}, {15, 29}, {79, 7}, {218, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scroll);
    ScrollPosition = c.scroll;
    DotCount = 0;
    DrawBrowserFrame();
    EXPECT_FRAME(Expected(c.scroll, 0, 0, c.level));
  }
}

}  // namespace
