#include "scenes/scene_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>

#include "driver/demo.h"
#include "driver/keyboard.h"
#include "music/sound.h"
#include "platform/mouse.h"
#include "platform/virtual/capture.h"
#include "resources/pack.h"
#include "scenes/scenes.h"
#include "video/compose.h"
#include "video/video.h"

namespace {

std::map<int, FixturePicture>& Pictures() {
  static std::map<int, FixturePicture> pictures;
  return pictures;
}

// Channels are drawn up to `brightest` so that additions stay mostly below saturation and keep
// telling levels apart.
FixturePicture RandomPicture(int itemIndex, uint32_t seed, int brightest) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> channel(0, brightest);
  std::uniform_int_distribution<int> index(0, 255);
  FixturePicture picture;
  picture.width = kPackItems[itemIndex].width;
  picture.height = kPackItems[itemIndex].height;
  picture.palette.resize(256);
  for (BmpColour& colour : picture.palette) {
    colour.blue = static_cast<uint8_t>(channel(random));
    colour.green = static_cast<uint8_t>(channel(random));
    colour.red = static_cast<uint8_t>(channel(random));
  }
  const auto count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  picture.indices.resize(count);
  for (uint8_t& byte : picture.indices) byte = static_cast<uint8_t>(index(random));
  picture.pixels.resize(count);
  for (int32_t fileRow = 0; fileRow < picture.height; ++fileRow) {
    const int32_t row = picture.height - 1 - fileRow;
    for (int32_t x = 0; x < picture.width; ++x) {
      const BmpColour& c = picture.palette[picture.indices[static_cast<std::size_t>(fileRow * picture.width + x)]];
      picture.pixels[static_cast<std::size_t>(row * picture.width + x)] =
          MakeRgb555(c.red >> 3, c.green >> 3, c.blue >> 3);
    }
  }
  return picture;
}

}  // namespace

std::string ScenePackTest::packDirectory_;

const FixturePicture& Picture(int itemIndex) { return Pictures().at(itemIndex); }

void ScenePackTest::SetUpTestSuite() {
  if (!packDirectory_.empty()) return;
  auto& pictures = Pictures();
  pictures[kItemBrowserBackground] = RandomPicture(kItemBrowserBackground, 11, 160);
  pictures[kItemBrowserPanel] = RandomPicture(kItemBrowserPanel, 12, 120);
  pictures[kItemBrowserText] = RandomPicture(kItemBrowserText, 13, 120);
  pictures[kItemTitleBackground] = RandomPicture(kItemTitleBackground, 14, 160);
  pictures[kItemTitleSheet] = RandomPicture(kItemTitleSheet, 15, 255);
  std::vector<PackFixtureItem> items;
  for (const auto& [index, picture] : pictures)
    items.push_back({index, MakePackPicture(index, picture.palette, picture.indices)});
  packDirectory_ = MakeTempDirectory("zeb-scenes-");
  WritePackFile(packDirectory_, items);
}

void ScenePackTest::TearDownTestSuite() {
  if (packDirectory_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(packDirectory_, ignored);
  packDirectory_.clear();
}

void ScenePackTest::SetUp() {
  previousDirectory_ = std::filesystem::current_path().string();
  std::filesystem::current_path(packDirectory_);
  ResetVirtualHost();
  ResetScenes();
  ResetDemoState();
  ResetKeyboard();
  ResetVideo();
  ResetMouse();
  MusicPosition.order = 0;
  MusicPosition.row = 0;
  BuildFadeTable();
}

void ScenePackTest::TearDown() {
  ResetScenes();
  ResetMouse();
  std::filesystem::current_path(previousDirectory_);
}

std::vector<Rgb555> ScenePackTest::CurrentFrame() { return {FrameBuffer, FrameBuffer + kFramePixels}; }

void ScenePackTest::SetMusic(uint16_t order, uint16_t row) {
  MusicPosition.order = order;
  MusicPosition.row = row;
}

void ScenePackTest::SetTick(int32_t tick) { TickCount = tick; }

FrameDifference CompareFrames(const std::vector<Rgb555>& actual, const std::vector<Rgb555>& expected) {
  FrameDifference difference;
  for (std::size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
    if (actual[i] == expected[i]) continue;
    if (difference.count++ == 0) {
      char text[96];
      std::snprintf(text, sizeof text, "first at (%zu, %zu): %04X, expected %04X", i % kFrameWidth,
                    i / kFrameWidth, actual[i], expected[i]);
      difference.first = text;
    }
  }
  if (actual.size() != expected.size()) difference.count += 1;
  return difference;
}
