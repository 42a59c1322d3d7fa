/*
 * Writes a data pack of seeded random pictures and two generated 3D scenes into a temporary
 * folder, and runs each test with that folder as the current directory. The suite set-up keeps the
 * pictures in a process-wide map and puts the same palette and index bytes into the pack, so the
 * expected frames and the show's loaders start from one source. Each test begins from reset state,
 * sets music position and tick by hand, draws, and compares a copy of the frame buffer with a
 * frame of its own. Picture() works only once the suite set-up has filled the map.
 */
#include "scenes/scene_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>

#include "host/virtual/host_virtual.h"
#include "keyboard/keyboard.h"
#include "machine/mouse.h"
#include "music/sound.h"
#include "raster/raster.h"
#include "resources/pack.h"
#include "scene3d/scene.h"
#include "scenes/scenes.h"
#include "show/show.h"
#include "support/reset_process.h"
#include "tds/tds_writer.h"
#include "video/compose.h"
#include "video/video.h"

namespace {

// Built on first use. Map entries stay in place, so a reference from Picture() survives later
// insertions.
std::map<int, FixturePicture>& Pictures() {
  static std::map<int, FixturePicture> pictures;
  return pictures;
}

// Channels are drawn up to `brightest` so that additions stay mostly below saturation and keep
// telling levels apart.
FixturePicture RandomPicture(int itemIndex, uint32_t seed, int brightest) {
  // A fixed seed gives the same picture on every run of one build.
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
    // The indices run bottom row first: with a height of 200, file row 0 lands in row 199 of the
    // decoded picture.
    const int32_t row = picture.height - 1 - fileRow;
    for (int32_t x = 0; x < picture.width; ++x) {
      const BmpColour& c = picture.palette[picture.indices[static_cast<std::size_t>(fileRow * picture.width + x)]];
      // Dropping three bits takes each channel from 8 bits to 5: a `brightest` of 160 gives at
      // most 20, 120 gives 15 and 255 gives the full 31.
      picture.pixels[static_cast<std::size_t>(row * picture.width + x)] =
          MakeRgb555(c.red >> 3, c.green >> 3, c.blue >> 3);
    }
  }
  return picture;
}

}  // namespace

std::string ScenePackTest::packDirectory_;

namespace {

// Serialises the scene twice: once to learn its natural size, then again with a filler chunk that
// brings it to the item's size.
std::vector<uint8_t> FixtureSceneForItem(int itemIndex) {
  // File coordinates, z up: the reader holds (x, y, z) as (x, z, y).
  TdsScene scene;
  TdsObject quad;
  quad.name = "quad";
  quad.mesh.points = {{-400, 0, -200}, {400, 0, -200}, {400, 0, 200}, {-400, 0, 200}};
  quad.mesh.faces = {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}};  // both windings
  quad.mesh.uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  TdsObject camera;
  camera.kind = TdsObjectKind::Camera;
  camera.name = "Camera01";
  camera.camera.position = {0, -1000, 40};
  camera.camera.target = {0, 0, 0};
  scene.objects = {quad, camera};

  TdsNode quadNode;
  quadNode.name = "quad";
  quadNode.id = 0;
  quadNode.position = std::vector<TdsPosKey>{{0, {0, 0, 0}, {}}};
  quadNode.rotation = std::vector<TdsRotKey>{{0, 0.0f, {0, 0, 1}, {}}};
  TdsNode cameraNode;
  cameraNode.kind = TdsNodeKind::Camera;
  cameraNode.name = "Camera01";
  cameraNode.id = 1;
  // From frame 0 to 200 the camera goes 250 units sideways, 50 along y towards the quad and 50 up,
  // while the target track holds the origin.
  cameraNode.position = std::vector<TdsPosKey>{{0, {0, -1000, 40}, {}}, {200, {250, -950, 90}, {}}};
  TdsNode targetNode;
  targetNode.kind = TdsNodeKind::Target;
  // The target track carries the camera's own name; only its kind and id tell the two apart.
  targetNode.name = "Camera01";
  targetNode.id = 2;
  targetNode.position = std::vector<TdsPosKey>{{0, {0, 0, 0}, {}}};
  scene.nodes = {quadNode, cameraNode, targetNode};
  scene.segmentEnd = 200;
  // The reader walks the whole item: an unknown chunk fills it behind the scene.
  const std::size_t natural = TdsWriteScene(scene).size();
  const auto itemSize = static_cast<std::size_t>(kPackItems[itemIndex].item.size);
  // The 6 bytes are the filler's own header, a 16-bit id and a 32-bit length. A 1000-byte scene in
  // a 5000-byte item would get 3994 zeros. The subtraction is unsigned, so the item must hold at
  // least the scene and 6 bytes more.
  scene.extraTop.push_back({0xFFFF, std::vector<uint8_t>(itemSize - natural - 6, 0)});
  return TdsWriteScene(scene);
}

}  // namespace

std::vector<uint8_t> RingFixtureScene() { return FixtureSceneForItem(kItemRingScene); }
std::vector<uint8_t> ClosingFixtureScene() { return FixtureSceneForItem(kItemClosingScene); }

// at() throws std::out_of_range for an item without a picture, such as the two scene items.
const FixturePicture& Picture(int itemIndex) { return Pictures().at(itemIndex); }

void ScenePackTest::SetUpTestSuite() {
  // A non-empty name means the pack is already written.
  if (!packDirectory_.empty()) return;
  auto& pictures = Pictures();
  pictures[kItemBrowserBackground] = RandomPicture(kItemBrowserBackground, 11, 160);
  pictures[kItemBrowserPanel] = RandomPicture(kItemBrowserPanel, 12, 120);
  pictures[kItemBrowserText] = RandomPicture(kItemBrowserText, 13, 120);
  pictures[kItemTitleBackground] = RandomPicture(kItemTitleBackground, 14, 160);
  pictures[kItemTitleSheet] = RandomPicture(kItemTitleSheet, 15, 255);
  pictures[kItemRingCaption] = RandomPicture(kItemRingCaption, 16, 160);
  pictures[kItemRingTexture] = RandomPicture(kItemRingTexture, 17, 255);
  pictures[kItemClosingTexture] = RandomPicture(kItemClosingTexture, 18, 255);
  pictures[kItemClosingOverlay] = RandomPicture(kItemClosingOverlay, 19, 160);
  std::vector<PackFixtureItem> items;
  for (const auto& [index, picture] : pictures)
    items.push_back({index, MakePackPicture(index, picture.palette, picture.indices)});
  items.push_back({kItemRingScene, RingFixtureScene()});
  items.push_back({kItemClosingScene, ClosingFixtureScene()});
  packDirectory_ = MakeTempDirectory("zeb-scenes-");
  WritePackFile(packDirectory_, items);
}

void ScenePackTest::TearDownTestSuite() {
  if (packDirectory_.empty()) return;
  // With the error_code overload, a folder that cannot be deleted does not throw.
  std::error_code ignored;
  std::filesystem::remove_all(packDirectory_, ignored);
  // The empty name makes the next suite's set-up write a new pack.
  packDirectory_.clear();
}

void ScenePackTest::SetUp() {
  previousDirectory_ = std::filesystem::current_path().string();
  std::filesystem::current_path(packDirectory_);
  showtest::ResetProcessState();
  MusicPosition.order = 0;
  MusicPosition.row = 0;
  BuildFadeTable();
}

void ScenePackTest::TearDown() {
  // Runs while the fixture still exists, so the show's globals let go of a derived fixture's
  // buffers before those are destroyed.
  showtest::ResetProcessState();
  std::filesystem::current_path(previousDirectory_);
}

void Scene3DPackTest::SetUp() {
  // The base set-up resets the process state, so the pool pointers have to be set after it.
  ScenePackTest::SetUp();
  // Three pages of 65536 texels. The vector must not be resized after this, since the globals
  // point into its storage.
  texturePool_.assign(3 * 65536, 0);
  TexturePool = ActivePage = texturePool_.data();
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
    // The old count is 0 only at the first difference, so the text is formatted once.
    if (difference.count++ == 0) {
      char text[96];
      // Pixel 643 of a 320-wide frame is reported as (3, 2).
      std::snprintf(text, sizeof text, "first at (%zu, %zu): %04X, expected %04X", i % kFrameWidth,
                    i / kFrameWidth, actual[i], expected[i]);
      difference.first = text;
    }
  }
  // Frames of different length can never compare as equal, even when their common part matches.
  if (actual.size() != expected.size()) difference.count += 1;
  return difference;
}
