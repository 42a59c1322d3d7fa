// The particle ring scene against frames built here from its parts: the particle passes and the
// 3D frame drawn in their order, then the caption, the fade-in and the cross-fade made with the
// reference primitives from the fixture pictures. Also the set-up's loads and the show's fatal
// path for a damaged ring texture or scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host/virtual/host_virtual.h"
#include "keyboard/keyboard.h"
#include "music/sound.h"
#include "raster/raster.h"
#include "resources/pack.h"
#include "scene3d/scene.h"
#include "scenes/scene_fixture.h"
#include "scenes/scenes.h"
#include "show/show.h"
#include "support/bmp_fixture.h"
#include "support/reference_compose.h"
#include "support/show_runner.h"
#include "video/video.h"

namespace fs = std::filesystem;

namespace {

class RingSceneTest : public Scene3DPackTest {
 protected:
  void SetUp() override {
    Scene3DPackTest::SetUp();
    BuildParticleCloud();
    SetUpParticleRing();
    SetUpBrowser();
  }

  // The scene's frame at `frame` ticks built from the parts: particles behind, the 3D scene,
  // particles in front, then the 2D steps with the reference primitives.
  static std::vector<Rgb555> Expected(int32_t frame, uint16_t order, uint16_t row) {
    std::vector<Rgb555> f = ScenePartsAt(frame, /*nearLast=*/true);
    if (frame > 900)
      ref::AddImage(f.data(), Picture(kItemRingCaption).pixels.data(), 132, 90, 132, 187, 109, (frame - 900) >> 2);
    ref::FadeFrame(f.data(), frame >> 3);
    if (order == 6) ref::CrossFadeFrame(f.data(), 31 - int32_t{row}, Picture(kItemBrowserBackground).pixels.data());
    return f;
  }

  // The 3D part of the frame; with nearLast false, both particle halves go under the objects.
  static std::vector<Rgb555> ScenePartsAt(int32_t frame, bool nearLast) {
    std::memset(FrameBuffer, 0, kFrameBytes);
    SceneFrame = frame;
    DrawParticlesFar(frame);
    if (!nearLast) DrawParticlesNear();
    RenderScene3D();
    if (nearLast) DrawParticlesNear();
    return CurrentFrame();
  }

  static void DrawAt(int32_t startTick, int32_t frame, uint16_t order, uint16_t row) {
    SceneStartTick = startTick;
    SetTick(startTick + frame);
    SetMusic(order, row);
    DrawParticleRingFrame();
  }

};

int CountLit(const std::vector<Rgb555>& frame) {
  int lit = 0;
  for (Rgb555 p : frame) lit += p != 0;
  return lit;
}

TEST_F(RingSceneTest, SetUpLoadsTextureCaptionAndScene) {
  // The texture went into the page ActivePage named, bitmap rows bottom first.
  const FixturePicture& texture = Picture(kItemRingTexture);
  for (int row = 0; row < 256; ++row) {
    const int pictureRow = 255 - row;  // pixels are held top row first
    ASSERT_EQ(0, std::memcmp(TexturePool + row * 256, texture.pixels.data() + pictureRow * 256, 512)) << row;
  }
  ASSERT_NE(RingCaption, nullptr);
  EXPECT_EQ(0, std::memcmp(RingCaption, Picture(kItemRingCaption).pixels.data(), 132 * 100 * 2));
  ASSERT_NE(RingScene, nullptr);
  EXPECT_EQ(ActiveScene, RingScene);
  EXPECT_EQ(RingScene->objectCount, 1);
  EXPECT_EQ(SceneFrame, 0);
}

TEST_F(RingSceneTest, FramesAreTheirPartsInOrder) {
  struct Case {
    int32_t start, frame;
    uint16_t order, row;
  };
  const Case cases[] = {
      {50, 1, 3, 0},     {50, 100, 3, 5},   {4000, 239, 4, 0}, {4000, 240, 4, 0}, {7, 247, 4, 0},
      {7, 248, 4, 0},    {7, 255, 5, 3},    {7, 256, 5, 3},    {7, 600, 5, 60},   {7, 900, 5, 0},
      {7, 901, 5, 0},    {7, 903, 5, 0},    {7, 950, 5, 0},    {7, 1024, 5, 0},   {7, 1100, 6, 0},
      {7, 1150, 6, 1},   {7, 1200, 6, 15},  {7, 1250, 6, 30},  {7, 1300, 6, 31},  {7, 1350, 6, 32},
      {7, 1400, 7, 10},  {7, 1600, 6, 20},  {7, 3000, 5, 10},
  };
  int lit = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "frame " << c.frame << " order " << c.order << " row " << c.row);
    const uint64_t presented = VirtualHost.presentedFrames;
    DrawAt(c.start, c.frame, c.order, c.row);
    EXPECT_EQ(VirtualHost.presentedFrames, presented + 1);  // the scene presents its own frames
    EXPECT_EQ(SceneFrame, c.frame);
    const std::vector<Rgb555> shown = CurrentFrame();
    lit += CountLit(shown);
    const std::vector<Rgb555> expected = Expected(c.frame, c.order, c.row);
    const FrameDifference d = CompareFrames(shown, expected);
    EXPECT_EQ(d.count, 0) << d.first;
  }
  EXPECT_GT(lit, 0);
}

TEST_F(RingSceneTest, ObjectsCoverTheFarHalfAndLieUnderTheNearHalf) {
  const std::vector<Rgb555> inOrder = ScenePartsAt(300, true);
  const std::vector<Rgb555> farOnly = [] {
    std::memset(FrameBuffer, 0, kFrameBytes);
    DrawParticlesFar(300);
    return CurrentFrame();
  }();
  const std::vector<Rgb555> bothUnder = ScenePartsAt(300, false);
  // The fixture's quad hides some far particles and some near ones show over it.
  EXPECT_NE(inOrder, bothUnder);
  EXPECT_GT(CountLit(farOnly), 100);
  DrawAt(0, 300, 5, 0);
  EXPECT_FRAME(inOrder);
}

TEST_F(RingSceneTest, FadeInLevels) {
  // Frame 0 is black whatever the scene holds.
  DrawAt(100, 0, 3, 0);
  EXPECT_EQ(CountLit(CurrentFrame()), 0);

  // 240 to 247: level 30, the frame as drawn; 248 to 255: level 31, components 30 become 31.
  for (int32_t frame : {240, 247, 248, 255, 256, 400}) {
    SCOPED_TRACE(frame);
    std::vector<Rgb555> drawn = ScenePartsAt(frame, true);
    DrawAt(100, frame, 3, 0);
    if (frame >= 248 && frame <= 255) {
      for (Rgb555& p : drawn)
        p = MakeRgb555(RedOf(p) == 30 ? 31 : RedOf(p), GreenOf(p) == 30 ? 31 : GreenOf(p),
                       BlueOf(p) == 30 ? 31 : BlueOf(p));
    }
    EXPECT_FRAME(drawn);
  }
}

TEST_F(RingSceneTest, CaptionFromFrame901) {
  struct Case {
    int32_t frame;
    bool changed;
  };
  // At frame 900 and at 901 to 903 (level 0) the caption leaves the frame as it was.
  for (const Case& c : {Case{900, false}, Case{901, false}, Case{903, false}, Case{940, true}, Case{1100, true}}) {
    SCOPED_TRACE(c.frame);
    const std::vector<Rgb555> without = ScenePartsAt(c.frame, true);
    DrawAt(0, c.frame, 5, 0);
    EXPECT_EQ(CurrentFrame() != without, c.changed);
  }
  // At full strength the caption's 90 rows are added unchanged in columns 187 to 318.
  std::vector<Rgb555> full = ScenePartsAt(1100, true);
  const FixturePicture& caption = Picture(kItemRingCaption);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 132; ++x) {
      Rgb555& p = full[static_cast<std::size_t>((109 + y) * kFrameWidth + 187 + x)];
      p = ref::SatAdd(p, caption.pixels[static_cast<std::size_t>(y * 132 + x)]);
    }
  DrawAt(0, 1100, 5, 0);
  EXPECT_FRAME(full);
}

TEST_F(RingSceneTest, CrossFadeOnlyAtOrder6) {
  const std::vector<Rgb555> scene = ScenePartsAt(700, true);
  const std::vector<Rgb555>& background = Picture(kItemBrowserBackground).pixels;
  for (uint16_t order : {5, 7, 8}) {
    SCOPED_TRACE(order);
    DrawAt(0, 700, order, 20);
    EXPECT_FRAME(scene);
  }
  // Row 31 at order 6: the browser's picture alone (components 30 shown as 31).
  std::vector<Rgb555> picture = background;
  ref::FadeFrame(picture.data(), 31);
  DrawAt(0, 700, 6, 31);
  EXPECT_FRAME(picture);
  // Rows 0 and above 31: the scene alone (level 31, or nothing changed).
  std::vector<Rgb555> level31 = scene;
  ref::FadeFrame(level31.data(), 31);
  DrawAt(0, 700, 6, 0);
  EXPECT_FRAME(level31);
  DrawAt(0, 700, 6, 40);
  EXPECT_FRAME(scene);
}

// The whole show, from the build's default content with one item damaged: the message, status
// 1 and not a single frame, since the ring's set-up runs before the video mode is set.
TEST(RingShowTest, DamagedRingItemsEndTheShowBeforeTheScreenChanges) {
  const fs::path folder = showtest::MakeShowFolder("ring-damaged");
  ASSERT_TRUE(fs::exists(folder / "pelsark.")) << "the default pack is built with the programs";
  const std::vector<uint8_t> good = ReadFileBytes((folder / "pelsark.").string());
  ASSERT_EQ(good.size(), static_cast<std::size_t>(kDataPackSize));
  struct Case {
    const char* name;
    int32_t at;         // pack offset of the damage
    uint8_t value;
    std::string named;  // what the message must hold
  };
  const Case cases[] = {
      {"texture of height 0", kRingTexture.offset + 23, 0x00, "251600"},
      {"texture too wide for its item", kRingTexture.offset + 19, 0x7F, "251600"},
      {"scene not a 3DS file", kRingSceneFile.offset, 0x00, "pelsark. has wrong header"},
  };
  const std::string hint = "\n start with parameter /c for manual sound configuration.\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> pack = good;
    pack[static_cast<std::size_t>(c.at)] = c.value;
    WriteFileBytes((folder / "pelsark.").string(), pack);
    const showtest::ShowRun run = showtest::RunCapture(folder, {"--max-frames", "50"});
    EXPECT_EQ(run.status, 1) << run.err;
    ASSERT_EQ(run.out.rfind(hint, 0), 0u) << run.out;
    const std::string message = run.out.substr(hint.size());
    EXPECT_FALSE(message.empty());
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
    EXPECT_EQ(message.find("ZEB '98"), std::string::npos) << message;
    EXPECT_EQ(message.find("3:3:2"), std::string::npos) << message;
    EXPECT_TRUE(run.trace.empty());
    EXPECT_TRUE(run.err.empty()) << run.err;
  }
}

// The default show through the whole ring scene: its first frame is black (fade level 0), and
// from level 10 on (tick 80) the glows and the scene show in every frame of the loop.
TEST(RingShowTest, DefaultRingScenePlaysThroughItsLoop) {
  const fs::path folder = showtest::MakeShowFolder("ring-plays");
  const showtest::ShowRun run = showtest::RunCapture(folder, {"--max-frames", "4000"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  const std::vector<uint8_t> black(320 * 200 * 3, 0);
  const std::string blackHash = showtest::Fnv1aHex(black.data(), black.size());
  // A frame's trace values are those its pass saw: the ring's frames run from the first one at
  // order 3 (or at order 2 past row 16) up to, not including, the first past row 30 of order 6.
  std::size_t first = run.trace.size(), last = 0;
  for (std::size_t k = 0; k < run.trace.size(); ++k) {
    const showtest::TraceLine& t = run.trace[k];
    if (t.order >= 7 || (t.order == 6 && t.row > 30)) break;
    if (t.order >= 3 || (t.order == 2 && t.row > 16)) {
      first = std::min(first, k);
      last = k;
    }
  }
  ASSERT_LT(first + 100, last);
  EXPECT_EQ(run.trace[first].hash, blackHash);
  for (std::size_t k = first; k <= last; ++k) {
    if (run.trace[k].tick - run.trace[first].tick < 80) continue;
    EXPECT_NE(run.trace[k].hash, blackHash) << k;
  }
}

}  // namespace
