// zebpack run as a program: a pack built from generated PNGs, BMPs and scene files, listed,
// taken apart and compared with what the show's loader sees; and every refusal of a bad input.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/virtual/host_virtual.h"
#include "resources/pack.h"
#include "support/bmp_fixture.h"
#include "support/closing_fixture.h"
#include "support/programs.h"

namespace {

namespace fs = std::filesystem;

// The status starts at -1, a value that none of the tests expects, so a result that was never
// filled in cannot pass for a success (0), a refusal (1) or a usage error (2).
struct RunResult {
  int status = -1;
  std::string out, err;
};

// zebpack with `args`, its standard output and error caught.
RunResult RunZebpack(const std::vector<std::string>& args, const char* ompThreads = nullptr) {
  // The program is taken by its full path in the build folder, so the tests run the zebpack just
  // built and not one found through PATH.
  std::vector<std::string> argv{std::string(ZEB_BINARY_DIR) + "/zebpack"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The list stays empty unless a test asks for a thread count; only then is OMP_NUM_THREADS
  // handed to the program.
  std::vector<std::pair<std::string, std::string>> environment;
  if (ompThreads != nullptr) environment.emplace_back("OMP_NUM_THREADS", ompThreads);
  const testsupport::ProgramRun run = testsupport::RunProgram(argv, environment);
  return RunResult{run.status, run.out, run.err};
}

// ---- PNG fixtures --------------------------------------------------------------------------

// Writes `data` (layout per libpng's simplified `format`) as a PNG; a colour-mapped format takes
// `colormap` as RGB triples.
void WriteTestPng(const std::string& path, int width, int height, png_uint_32 format, const void* data,
                  const std::vector<uint8_t>& colormap = {}) {
  // libpng's simplified API wants the whole struct zeroed and the version set before the first
  // call, since it reads the opaque pointer and the flags from it.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  // Three bytes make one entry, so the 12-byte map of the overlay gives 4. The formats without a
  // colour map pass an empty vector and get 0 entries and a null map.
  image.colormap_entries = static_cast<png_uint_32>(colormap.size() / 3);
  // The first 0 keeps 16-bit input at 16 bits in the file, and the second says that the rows are
  // tightly packed. ASSERT_TRUE returns from this helper only, which is why it must return void;
  // the calling test goes on, with the failure recorded.
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, data, 0, colormap.empty() ? nullptr : colormap.data()))
      << image.message;
}

std::vector<uint8_t> ReadTestPngRgb(const std::string& path, int* width, int* height) {
  testsupport::RgbPicture picture = testsupport::ReadRgbPng(path);
  // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
  // and the empty vector goes back. Callers have to check the size before they index it.
  if (picture.rgb.empty()) ADD_FAILURE() << path << ": not a readable PNG";
  *width = picture.width;
  *height = picture.height;
  // A member of a local struct is not moved out by a plain return, so the explicit move saves
  // copying the pixels.
  return std::move(picture.rgb);
}

// Channel values that stay in their 5-bit step whatever rounding the quantiser adds (8k + 4).
uint8_t Level(int k) { return static_cast<uint8_t>(8 * (k & 31) + 4); }

// What each picture must look like after the build: RGB888 top-down, and the largest 5-bit
// difference allowed per channel (0 where the picture has few colours and no dithering).
struct ExpectedPicture {
  // Exactly width x height x 3 bytes of the item; LargestDifference treats any other length as a
  // total mismatch.
  std::vector<uint8_t> rgb;
  // Counted in 5-bit steps (0 to 31), not in 8-bit levels: a tolerance of 2 lets a channel be off
  // by two steps of 8.
  int tolerance;
};

// The good inputs: one PNG colour type or a BMP per picture, two scene files; returns the
// expectations per item index.
std::map<int, ExpectedPicture> WriteGoodInputs(const std::string& folder, std::size_t closingSpare = 3) {
  // The keys are positions in kPackItems. Items 3 and 6 are the scenes and get no entry, so a loop
  // over this map visits pictures only.
  std::map<int, ExpectedPicture> expected;
  // Every channel goes through Level, so the expectation can be exact. Example with 24 colours:
  // pixel (8, 8) lies in block (1, 1), c = 5 + 3 = 8, red is Level(24) = 196, green is Level(58),
  // which wraps to Level(26) = 212, and blue is Level(23) = 188.
  auto blocks = [](int w, int h, int colours) {  // few colours in 8 x 8 blocks, RGB
    std::vector<uint8_t> rgb(static_cast<std::size_t>(w * h * 3));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int c = ((x / 8) * 5 + (y / 8) * 3) % colours;
        std::size_t at = static_cast<std::size_t>((y * w + x) * 3);
        rgb[at] = Level(c * 3);
        rgb[at + 1] = Level(c * 7 + 2);
        rgb[at + 2] = Level(31 - c);
      }
    return rgb;
  };
  // RingCaption: RGB, 24 colours, not dithered.
  expected[0] = {blocks(132, 100, 24), 0};
  WriteTestPng(folder + "/caption.png", 132, 100, PNG_FORMAT_RGB, expected[0].rgb.data());
  // BrowserBackground: 8-bit grey gradient, dithered.
  {
    std::vector<uint8_t> grey(320 * 200), rgb(320 * 200 * 3);
    for (int i = 0; i < 320 * 200; ++i) {
      // Column 0 gives 0 and column 319 gives 255, so the ramp runs through all the 8-bit greys,
      // far more than the 32 steps of a 5-bit channel. That is why this picture is dithered and
      // compared with a tolerance.
      grey[static_cast<std::size_t>(i)] = static_cast<uint8_t>((i % 320) * 255 / 319);
      for (int c = 0; c < 3; ++c) rgb[static_cast<std::size_t>(i * 3 + c)] = grey[static_cast<std::size_t>(i)];
    }
    WriteTestPng(folder + "/background.png", 320, 200, PNG_FORMAT_GRAY, grey.data());
    expected[1] = {rgb, 2};
  }
  // ClosingTexture: RGBA, transparent where the blocks are odd (laid over black).
  {
    std::vector<uint8_t> rgb = blocks(256, 256, 12), rgba(256 * 256 * 4);
    for (int i = 0; i < 256 * 256; ++i) {
      // A checkerboard of 8 x 8 blocks: block (1, 0) is clear, block (1, 1) is not.
      bool clear = ((i % 256) / 8 + (i / 256) / 8) % 2 == 1;
      for (int c = 0; c < 3; ++c) {
        // The colour is copied before the expectation is blackened, so clear pixels keep their
        // colour in the PNG under an alpha of 0. A build that merely dropped the alpha channel
        // would show those colours and fail the exact comparison.
        rgba[static_cast<std::size_t>(i * 4 + c)] = rgb[static_cast<std::size_t>(i * 3 + c)];
        if (clear) rgb[static_cast<std::size_t>(i * 3 + c)] = 0;
      }
      rgba[static_cast<std::size_t>(i * 4 + 3)] = clear ? 0 : 255;
    }
    WriteTestPng(folder + "/texture.png", 256, 256, PNG_FORMAT_RGBA, rgba.data());
    expected[2] = {rgb, 0};
  }
  // ClosingOverlay: a colour-mapped PNG of four colours.
  {
    // Four RGB triples, the third of them black: (12, 20, 28), (244, 36, 76), (0, 0, 0) and (164,
    // 252, 100).
    std::vector<uint8_t> colormap = {Level(1), Level(2), Level(3), Level(30), Level(4), Level(9),
                                     0, 0, 0, Level(20), Level(31), Level(12)};
    std::vector<uint8_t> indices(320 * 200), rgb(320 * 200 * 3);
    for (int i = 0; i < 320 * 200; ++i) {
      // Bands 50 rows high and 80 columns wide: row 50, column 80 gives 1 + 1 = 2, the black
      // entry.
      uint8_t index = static_cast<uint8_t>(((i / 320) / 50 + (i % 320) / 80) % 4);
      indices[static_cast<std::size_t>(i)] = index;
      for (int c = 0; c < 3; ++c) rgb[static_cast<std::size_t>(i * 3 + c)] = colormap[index * 3u + static_cast<unsigned>(c)];
    }
    WriteTestPng(folder + "/overlay.png", 320, 200, PNG_FORMAT_RGB_COLORMAP, indices.data(), colormap);
    expected[4] = {rgb, 0};
  }
  // RingTexture: an 8-bit BMP taken as it is.
  {
    std::vector<BmpColour> palette(256);
    std::vector<uint8_t> indices(256 * 256), rgb(256 * 256 * 3);
    // All 256 entries differ, so a wrong index shows up as a wrong colour. The second value wraps
    // at 256: entry 100 is {100, 44, 155}, because 300 - 256 = 44.
    for (int i = 0; i < 256; ++i)
      palette[static_cast<std::size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(255 - i), 0};
    for (int row = 0; row < 256; ++row)
      for (int x = 0; x < 256; ++x) {
        // Only the low eight bits are kept: row 3, x 60 gives 300 ^ 3 = 303, stored as 47. Neither
        // rows nor columns repeat their neighbours, so a flipped or shifted picture cannot match
        // by chance.
        uint8_t index = static_cast<uint8_t>(row ^ (x * 5));
        indices[static_cast<std::size_t>(row * 256 + x)] = index;
        std::size_t at = static_cast<std::size_t>(((255 - row) * 256 + x) * 3);  // bottom row first in the file
        rgb[at] = palette[index].red;
        rgb[at + 1] = palette[index].green;
        rgb[at + 2] = palette[index].blue;
      }
    WriteFileBytes(folder + "/ring-texture.bmp", MakePackPicture(5, palette, indices));
    expected[5] = {rgb, 0};
  }
  // BrowserPanel: 16-bit RGB (each 8-bit level written as v x 257).
  {
    std::vector<uint8_t> rgb = blocks(180, 200, 7);
    std::vector<uint16_t> wide(rgb.size());
    // Multiplying by 257 puts the same byte in both halves: 196 becomes 50372 (C4C4h), and 255
    // becomes 65535. The expectation remains the 8-bit levels, so the build has to arrive at the
    // high byte without a conversion from linear light to sRGB.
    for (std::size_t i = 0; i < rgb.size(); ++i) wide[i] = static_cast<uint16_t>(rgb[i] * 257);
    WriteTestPng(folder + "/panel.png", 180, 200, PNG_FORMAT_LINEAR_RGB, wide.data());
    expected[7] = {rgb, 0};
  }
  // BrowserText: RGB, few colours, not dithered.
  expected[8] = {blocks(200, 2720, 5), 0};
  WriteTestPng(folder + "/text.png", 200, 2720, PNG_FORMAT_RGB, expected[8].rgb.data());
  // TitleBackground: an RGB gradient, dithered.
  {
    std::vector<uint8_t> rgb(320 * 200 * 3);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        std::size_t at = static_cast<std::size_t>((y * 320 + x) * 3);
        // Red changes with x and green with y, so the picture has thousands of colours and cannot
        // fit a 256-colour palette without loss. It gets the widest tolerance of the set.
        rgb[at] = static_cast<uint8_t>(x * 255 / 319);
        rgb[at + 1] = static_cast<uint8_t>(y * 255 / 199);
        rgb[at + 2] = static_cast<uint8_t>(128);
      }
    WriteTestPng(folder + "/title.png", 320, 200, PNG_FORMAT_RGB, rgb.data());
    expected[9] = {rgb, 3};
  }
  // TitleSheet: grey with alpha.
  {
    std::vector<uint8_t> ga(320 * 200 * 2), rgb(320 * 200 * 3);
    for (int i = 0; i < 320 * 200; ++i) {
      // Eight vertical bands of 40 columns: column 0 is Level(0) = 4, column 40 is Level(4) = 36
      // and the last band is Level(28) = 228. The rows from 150 on have an alpha of 0 and are
      // expected black.
      uint8_t grey = Level((i % 320) / 40 * 4);
      bool clear = (i / 320) >= 150;
      ga[static_cast<std::size_t>(i * 2)] = grey;
      ga[static_cast<std::size_t>(i * 2 + 1)] = clear ? 0 : 255;
      for (int c = 0; c < 3; ++c) rgb[static_cast<std::size_t>(i * 3 + c)] = clear ? 0 : grey;
    }
    WriteTestPng(folder + "/sheet.png", 320, 200, PNG_FORMAT_GA, ga.data());
    expected[10] = {rgb, 0};
  }
  // With the default spare of 3 the scene ends too close to the end of its item for another 6-byte
  // chunk header, so the ordinary builds already go through the padding.
  WriteFileBytes(folder + "/closing.3ds", MakeMinimal3ds(static_cast<std::size_t>(kClosingSceneFile.size) - closingSpare));
  WriteFileBytes(folder + "/ring.3ds", MakeMinimal3ds());
  return expected;
}

// Beside naming the inputs this exercises the syntax: a comment line, an empty line, a comment
// after a value, spaces before a key and around the values. The general dither = off holds for all
// pictures except the two with their own setting. BuildErrorsNameTheItemAndLeaveNoFile replaces
// pieces of this text by their exact spelling.
const char* kGoodManifest =
    "# the pack of the tests\n"
    "\n"
    "RingCaption = caption.png\n"
    "BrowserBackground = background.png   # grey\n"
    "ClosingTexture = texture.png\n"
    "ClosingSceneFile = closing.3ds\n"
    "ClosingOverlay = overlay.png\n"
    "RingTexture = ring-texture.bmp\n"
    "RingSceneFile = ring.3ds\n"
    "  BrowserPanel =   panel.png\n"
    "BrowserText = text.png\n"
    "TitleBackground = title.png\n"
    "TitleSheet = sheet.png\n"
    "dither = off\n"
    "BrowserBackground.dither = on\n"
    "TitleBackground.dither = on\n";

// Binary mode leaves CR LF as it is. The temporary stream is destroyed at the end of the
// statement, which flushes and closes the file before zebpack is started on it.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool NoTemporaryFilesIn(const std::string& folder) {
  // Looks at the folder itself, not below it, so it has to be given the folder in which the pack
  // is written.
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().find(".tmp-") != std::string::npos) return false;
  return true;
}

// The loader's view of one item of the pack in `folder`.
std::vector<Rgb555> LoadWithTheShow(const std::string& folder, const PackItem& item, int width, int height) {
  // LoadPackImage takes no path, only an offset and a size, so the pack must be reachable from the
  // current folder. The old folder is restored below even when the loader ends the show; otherwise
  // the test would stay in a folder that TearDown deletes.
  fs::path previous = fs::current_path();
  fs::current_path(folder);
  std::vector<Rgb555> pixels;
  try {
    Rgb555* loaded = LoadPackImage(item.offset, item.size);
    // The loader's buffer holds width x height pixels and belongs to the caller. It is copied into
    // the vector and then released with free, not delete.
    pixels.assign(loaded, loaded + static_cast<std::ptrdiff_t>(width) * height);
    std::free(loaded);
  } catch (const ProcessEnd&) {
    // The vector is still empty here, so a comparison that follows fails on its size instead of
    // reading pixels that are not there.
    ADD_FAILURE() << "the loader ended the show";
  }
  fs::current_path(previous);
  return pixels;
}

// The largest 5-bit channel difference between loaded pixels and expected RGB888.
int LargestDifference(const std::vector<Rgb555>& pixels, const std::vector<uint8_t>& rgb) {
  // Two 5-bit values differ by 31 at most, so 99 is above every possible tolerance.
  if (pixels.size() * 3 != rgb.size()) return 99;
  int largest = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    int got[3] = {RedOf(pixels[i]), GreenOf(pixels[i]), BlueOf(pixels[i])};
    // The expected level is cut to 5 bits by the division: 196 / 8 = 24, so a loaded 24 counts as
    // no difference.
    for (std::size_t c = 0; c < 3; ++c) largest = std::max(largest, std::abs(got[c] - rgb[3 * i + c] / 8));
  }
  return largest;
}

// Chunks of a scene item walked by their lengths from `begin` to `end`: true when they tile
// the range exactly. Container chunks are walked inside (NAMED_OBJECT after its name).
bool ChunksTile(const std::vector<uint8_t>& b, std::size_t begin, std::size_t end) {
  std::size_t at = begin;
  while (at < end) {
    // A header is a 2-byte id and a 4-byte length, both low byte first. With fewer than 6 bytes
    // left there can be no further chunk, and reading on would leave the range.
    if (end - at < 6) return false;
    unsigned id = b[at] | b[at + 1] << 8;
    // The top byte is widened before the shift, because 80h or more shifted by 24 does not fit a
    // signed int.
    std::size_t length = b[at + 2] | b[at + 3] << 8 | b[at + 4] << 16 | static_cast<std::size_t>(b[at + 5]) << 24;
    // The length counts its own header. A length of 0 would keep the loop in place for ever, and
    // one beyond the rest of the range would reach into the parent's next chunk.
    if (length < 6 || length > end - at) return false;
    std::size_t inside = at + 6;
    // The name ends at its zero byte, and the loop steps past that byte. The bound stops it at the
    // chunk's end when there is no zero, and the chunk then counts as having nothing inside.
    if (id == 0x4000)
      while (inside < at + length && b[inside++] != 0) {
      }
    // Chunks with other ids are stepped over by their length, and their contents are not looked
    // at.
    bool container = id == 0x4D4D || id == 0x3D3D || id == 0x4000 || id == 0xB000 || id == 0xB003 || id == 0xB004;
    if (container && !ChunksTile(b, inside, at + length)) return false;
    // No step can pass the end, because the length was checked against it, so the loop is left
    // exactly at the end. An empty range counts as tiled.
    at += length;
  }
  return true;
}

// Each test gets a temporary folder of its own. Inputs and manifest lie in a subfolder and the
// pack lies in the folder itself, so leftovers of the build can be looked for beside the pack. The
// pack's name, with its final dot, matters: LoadWithTheShow gives the loader a folder but no file
// name.
class ZebpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTempDirectory("zeb-zebpack");
    inputs_ = folder_ + "/in";
    fs::create_directory(inputs_);
    manifest_ = inputs_ + "/pack.manifest";
    pack_ = folder_ + "/pelsark.";
  }
  void TearDown() override { fs::remove_all(folder_); }
  // zebpack build on the manifest fails with one line naming `expected`, and writes no pack.
  void ExpectBuildRefused(const std::string& expected) {
    // The pack must not exist before the call, as its absence afterwards is the proof that nothing
    // was written. The checks are EXPECTs, so one wrong message does not hide the others or end a
    // caller's loop.
    RunResult built = RunZebpack({"build", manifest_, "-o", pack_});
    EXPECT_EQ(built.status, 1);
    // rfind with position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(built.err.rfind("zebpack: ", 0), 0u) << built.err;
    EXPECT_NE(built.err.find(expected), std::string::npos) << built.err;
    EXPECT_EQ(std::count(built.err.begin(), built.err.end(), '\n'), 1) << built.err;
    EXPECT_FALSE(fs::exists(pack_));
  }
  std::string folder_, inputs_, manifest_, pack_;
};

// The tolerances do the real work here: pictures with few colours must come back exactly, and only
// the two dithered gradients may differ. Scenes are left to the next test.
TEST_F(ZebpackTest, BuildsAPackTheLoadersRead) {
  std::map<int, ExpectedPicture> expected = WriteGoodInputs(inputs_);
  WriteText(manifest_, kGoodManifest);
  RunResult built = RunZebpack({"build", manifest_, "-o", pack_});
  ASSERT_EQ(built.status, 0) << built.err;
  std::vector<uint8_t> pack = ReadFileBytes(pack_);
  // This ends the test on a wrong size, because the comparisons below use fixed offsets into the
  // pack.
  ASSERT_EQ(pack.size(), static_cast<std::size_t>(kDataPackSize));
  EXPECT_TRUE(NoTemporaryFilesIn(folder_));

  for (const auto& [index, picture] : expected) {
    // The item's offset, size and dimensions come from the shared table, so the loader is asked
    // for precisely the place where the build should have put the picture.
    const PackItemInfo& info = kPackItems[index];
    SCOPED_TRACE(info.name);
    std::vector<Rgb555> loaded = LoadWithTheShow(folder_, info.item, info.width, info.height);
    EXPECT_LE(LargestDifference(loaded, picture.rgb), picture.tolerance);
  }
  // The BMP went in byte for byte.
  std::vector<uint8_t> bmp = ReadFileBytes(inputs_ + "/ring-texture.bmp");
  EXPECT_TRUE(std::equal(bmp.begin(), bmp.end(), pack.begin() + kRingTexture.offset));
  // BrowserText's two bytes after the last row are there (and zero).
  EXPECT_EQ(pack[static_cast<std::size_t>(kBrowserText.offset + kBrowserText.size - 1)], 0);

  // Building again gives the same bytes, with any number of threads offered to the quantiser.
  for (const char* threads : {"1", "7"}) {
    // Both rounds write to the same name, so the second also shows that build replaces a file that
    // is already there.
    std::string again = folder_ + "/again";
    ASSERT_EQ(RunZebpack({"build", manifest_, "-o", again}, threads).status, 0);
    EXPECT_TRUE(ReadFileBytes(again) == pack) << threads;
  }
}

TEST_F(ZebpackTest, SceneItemsArePaddedSoChunkWalkersSkipThePadding) {
  // Pictures as blank BMPs (no colour reduction needed) and the closing scene with every kind of
  // spare byte count: none, too few for a chunk header, exactly one header, more.
  for (int i = 0; i < kPackItemCount; ++i)
    if (kPackItems[i].kind != PackItemKind::Scene)
      WriteFileBytes(inputs_ + "/" + kPackItems[i].name + ".bmp", BlankPackItem(i));
  WriteFileBytes(inputs_ + "/ring.3ds", MakeMinimal3ds());
  // Items 3 and 6 get the two scene files, and the other items get the blank bitmap written under
  // their own name.
  std::string manifest;
  for (int i = 0; i < kPackItemCount; ++i)
    manifest += std::string(kPackItems[i].name) + " = " +
                (i == 3 ? "closing.3ds" : i == 6 ? "ring.3ds" : std::string(kPackItems[i].name) + ".bmp") + "\n";
  WriteText(manifest_, manifest);
  const std::size_t size = static_cast<std::size_t>(kClosingSceneFile.size);
  // The inputs and the pack are overwritten in each round. With 5 spare bytes the main chunk stays
  // at size - 5 and five zeros follow. With 6 it grows to the full size, and the added bytes can
  // only be one bare header; with 7 they can only be one chunk of length 7, since two would need
  // 12 bytes.
  for (std::size_t spare : {0u, 1u, 2u, 5u, 6u, 7u, 300u}) {
    SCOPED_TRACE(spare);
    std::vector<uint8_t> scene = MakeMinimal3ds(size - spare);
    WriteFileBytes(inputs_ + "/closing.3ds", scene);
    ASSERT_EQ(RunZebpack({"build", manifest_, "-o", pack_}).status, 0);
    std::vector<uint8_t> pack = ReadFileBytes(pack_);
    ASSERT_EQ(pack.size(), static_cast<std::size_t>(kDataPackSize));
    std::vector<uint8_t> item(pack.begin() + kClosingSceneFile.offset,
                              pack.begin() + kClosingSceneFile.offset + kClosingSceneFile.size);
    // Bytes 2 to 5 of the item are the length of its first chunk, low byte first.
    std::size_t mainLength = item[2] | item[3] << 8 | item[4] << 16 | static_cast<std::size_t>(item[5]) << 24;
    // Either the main chunk is the whole item, or fewer than 6 bytes follow it (no reader that
    // stops short of a 6-byte header reads them), and they are zero.
    if (spare >= 6) {
      EXPECT_EQ(mainLength, size);
    } else {
      EXPECT_EQ(mainLength, size - spare);
      EXPECT_TRUE(std::all_of(item.begin() + static_cast<std::ptrdiff_t>(mainLength), item.end(), [](uint8_t b) { return b == 0; }));
    }
    EXPECT_TRUE(ChunksTile(item, 0, mainLength));
    // The scene's own chunks are untouched.
    EXPECT_TRUE(std::equal(scene.begin() + 6, scene.end(), item.begin() + 6));
  }
  // The ring scene (hundreds of spare bytes) the same way.
  std::vector<uint8_t> pack = ReadFileBytes(pack_);
  // Here the whole item is walked, so its main chunk must reach the last byte. Zeros left behind
  // it would fail the walk, since an id of 0 comes with a length of 0.
  std::vector<uint8_t> ring(pack.begin() + kRingSceneFile.offset, pack.begin() + kRingSceneFile.offset + kRingSceneFile.size);
  EXPECT_TRUE(ChunksTile(ring, 0, ring.size()));
}

TEST_F(ZebpackTest, ListAndExtractShowWhatTheLoaderSees) {
  WriteGoodInputs(inputs_);
  WriteText(manifest_, kGoodManifest);
  ASSERT_EQ(RunZebpack({"build", manifest_, "-o", pack_}).status, 0);

  RunResult listed = RunZebpack({"list", pack_});
  EXPECT_EQ(listed.status, 0) << listed.err;
  std::istringstream lines(listed.out);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    // The listing has one line per item in table order, without a heading or a closing line; the
    // count after the loop confirms it.
    const PackItemInfo& info = kPackItems[count];
    EXPECT_NE(line.find(info.name), std::string::npos);
    // The spaces on both sides keep the offset from matching as part of a longer number.
    EXPECT_NE(line.find(" " + std::to_string(info.item.offset) + " "), std::string::npos);
    if (info.kind != PackItemKind::Scene) {
      EXPECT_NE(line.find(std::to_string(info.width) + "x" + std::to_string(info.height)), std::string::npos);
    }
    EXPECT_EQ(line.substr(line.size() - 3), " ok");
    ++count;
  }
  EXPECT_EQ(count, kPackItemCount);

  std::string out = folder_ + "/extracted";
  RunResult extracted = RunZebpack({"extract", pack_, out});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  std::vector<uint8_t> pack = ReadFileBytes(pack_);
  for (int i = 0; i < kPackItemCount; ++i) {
    const PackItemInfo& info = kPackItems[i];
    SCOPED_TRACE(info.name);
    char prefix[8];
    // File names count from 1 with two digits: index 4 gives "05-". The buffer of 8 holds that and
    // the final zero.
    std::snprintf(prefix, sizeof prefix, "%02d-", i + 1);
    std::string base = out + "/" + prefix + info.name;
    bool scene = info.kind == PackItemKind::Scene;
    std::vector<uint8_t> raw = ReadFileBytes(base + (scene ? ".3ds" : ".bmp"));
    // What is extracted is the item as it lies in the pack, padding included, so its length must
    // be the item's and not that of the original input.
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), pack.begin() + info.item.offset) &&
                raw.size() == static_cast<std::size_t>(info.item.size));
    // A scene has only its raw file, while a picture comes with a PNG as well.
    if (scene) continue;
    int width = 0, height = 0;
    std::vector<uint8_t> rgb = ReadTestPngRgb(base + ".png", &width, &height);
    EXPECT_EQ(width, info.width);
    EXPECT_EQ(height, info.height);
    std::vector<Rgb555> loaded = LoadWithTheShow(folder_, info.item, info.width, info.height);
    ASSERT_EQ(rgb.size(), loaded.size() * 3);
    int mismatches = 0;
    for (std::size_t p = 0; p < loaded.size(); ++p) {
      int channels[3] = {RedOf(loaded[p]), GreenOf(loaded[p]), BlueOf(loaded[p])};
      // The PNG must repeat the top bits of a 5-bit value in the low ones: 31 becomes 248 + 7 =
      // 255, and 16 becomes 128 + 4 = 132. The mismatches are summed, so a bad picture gives one
      // failure rather than thousands.
      for (std::size_t c = 0; c < 3; ++c) mismatches += rgb[3 * p + c] != ((channels[c] << 3) | (channels[c] >> 2));
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST_F(ZebpackTest, ListRefusesDamagedOrShortPacks) {
  // The width breaks two rules at once, as 1078 + 322 x 200 = 65478 bytes would not fit in 65078
  // either. The message expected below is the one about the width, so that check has to come
  // first.
  std::vector<uint8_t> pack = MakePackImage({{4, MakeBmpItem(322, 200, GreyPalette(), {}, {}, 65078)}});
  WriteFileBytes(pack_, pack);
  RunResult listed = RunZebpack({"list", pack_});
  EXPECT_EQ(listed.status, 1);
  std::size_t line = listed.out.find("05 ClosingOverlay");
  ASSERT_NE(line, std::string::npos) << listed.out;
  std::string overlay = listed.out.substr(line, listed.out.find('\n', line) - line);
  EXPECT_NE(overlay.find("NOT VALID: width 322 is not a multiple of 4"), std::string::npos) << overlay;
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), kPackItemCount);
  // The first "NOT VALID" in the whole listing must be the one on this line, so no earlier item
  // has one. The count of 1 in the error output rules out a later one.
  EXPECT_EQ(listed.out.find("NOT VALID"), line + overlay.find("NOT VALID"));  // the only one
  EXPECT_NE(listed.err.find("1 of 11 items"), std::string::npos);

  pack = MakePackImage({});
  // The id is stored low byte first, so changing the first byte changes its low half.
  pack[kRingSceneFile.offset] = 0x4C;  // 4D4Ch
  WriteFileBytes(pack_, pack);
  listed = RunZebpack({"list", pack_});
  EXPECT_EQ(listed.status, 1);
  EXPECT_NE(listed.out.find("RingSceneFile"), std::string::npos);
  EXPECT_NE(listed.out.find("NOT VALID: does not start with chunk 4D4Dh"), std::string::npos);

  pack = MakePackImage({});
  // The cut falls inside the pack's fixed size of 1043527 bytes. The listing still has to reach
  // the last item, and the error names both sizes.
  pack.resize(1000000);
  WriteFileBytes(pack_, pack);
  listed = RunZebpack({"list", pack_});
  EXPECT_EQ(listed.status, 1);
  EXPECT_NE(listed.out.find("TitleSheet"), std::string::npos);
  EXPECT_NE(listed.err.find("has 1000000 bytes, the pack needs 1043527"), std::string::npos);
}

TEST_F(ZebpackTest, DecodeUsesTheLoadersCore) {
  std::vector<BmpColour> palette = GreyPalette();
  palette[1] = {8, 16, 248, 0};
  palette[2] = {255, 255, 255, 0};
  // The first four values are the lower row and the last four the upper one, so the top right
  // pixel is white.
  std::vector<uint8_t> indices = {1, 2, 0, 1, 0, 0, 2, 2};  // 4 x 2, bottom row first
  WriteFileBytes(folder_ + "/small.bmp", MakeBmpItem(4, 2, palette, indices));
  RunResult decoded = RunZebpack({"decode", folder_ + "/small.bmp", folder_ + "/small.png"});
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  int width = 0, height = 0;
  std::vector<uint8_t> rgb = ReadTestPngRgb(folder_ + "/small.png", &width, &height);
  ASSERT_EQ(width, 4);
  ASSERT_EQ(height, 2);
  // Gives the value that extract writes for the same colour, worked out from 8 bits: 248 becomes
  // 248 | 7 = 255, while 16 stays 16. Comparing with the raw palette would fail on the first of
  // these.
  auto widen = [](int v) { return static_cast<uint8_t>(((v >> 3) << 3) | (v >> 5)); };
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      const BmpColour& c = palette[indices[static_cast<std::size_t>((1 - y) * 4 + x)]];  // top row first
      std::size_t at = static_cast<std::size_t>((y * 4 + x) * 3);
      EXPECT_EQ(rgb[at], widen(c.red));
      EXPECT_EQ(rgb[at + 1], widen(c.green));
      EXPECT_EQ(rgb[at + 2], widen(c.blue));
    }

  // The same 8 pixels under a header that claims 3 rows: 1078 + 12 = 1090 bytes are needed, but
  // the item has 1078 + 8 = 1086.
  WriteFileBytes(folder_ + "/bad.bmp", MakeBmpItem(4, 3, palette, indices));
  decoded = RunZebpack({"decode", folder_ + "/bad.bmp", folder_ + "/bad.png"});
  EXPECT_EQ(decoded.status, 1);
  EXPECT_EQ(decoded.err, "zebpack: " + folder_ + "/bad.bmp: 1078 + 4 x 3 pixel bytes run past the item's 1086 bytes\n");
  EXPECT_FALSE(fs::exists(folder_ + "/bad.png"));
}

TEST_F(ZebpackTest, BuildErrorsNameTheItemAndLeaveNoFile) {
  WriteGoodInputs(inputs_);
  struct Case {
    const char* label;
    std::string manifest;
    std::string file, fileName;  // an extra input written for the case
    std::string expected;        // found in the one line of stderr
  };
  std::vector<uint8_t> bad3ds = MakeMinimal3ds();
  // Turns the first id from 4D4Dh into 4D4Ch, since the low byte comes first.
  bad3ds[0] = 0x4C;
  std::vector<uint8_t> long3ds = MakeMinimal3ds();
  // Byte 2 is the low byte of the main chunk's length, so the chunk now claims more than the file
  // holds.
  long3ds[2] = static_cast<uint8_t>(long3ds[2] + 1);
  auto text = [](const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); };
  std::vector<uint8_t> caption(100 * 100 * 3, 40);
  WriteTestPng(inputs_ + "/square.png", 100, 100, PNG_FORMAT_RGB, caption.data());
  std::string good = kGoodManifest;
  auto swap = [&](const std::string& from, const std::string& to) {
    std::string m = good;
    // If the text to replace is no longer in the good manifest, find gives npos and replace
    // throws, so a case cannot quietly run on an unchanged manifest.
    m.replace(m.find(from), from.size(), to);
    return m;
  };
  // The bitmaps are sized so that one rule at a time is broken. 128 x 512 has the same 65536
  // pixels as 256 x 256, so only the dimensions give it away. 256 x 255 makes 1078 + 65280 = 66358
  // bytes, and two bytes after a full picture make 66616. The 254-wide one has a file of the right
  // size and fails on its width.
  const Case cases[] = {
      {"picture of the wrong size", swap("caption.png", "square.png"), "", "",
       "RingCaption: " + inputs_ + "/square.png is 100 x 100, the item needs 132 x 100"},
      {"missing item", swap("TitleSheet = sheet.png\n", ""), "", "", "item TitleSheet is missing"},
      {"scene without its main chunk", swap("ring.3ds", "bad.3ds"), text(bad3ds), "bad.3ds",
       "RingSceneFile: " + inputs_ + "/bad.3ds: does not start with the 3DS main chunk 4D4Dh"},
      {"main chunk longer than its file", swap("ring.3ds", "long.3ds"), text(long3ds), "long.3ds",
       "RingSceneFile: " + inputs_ + "/long.3ds: main chunk length"},
      {"scene larger than its item", swap("ring.3ds", "big.3ds"), text(MakeMinimal3ds(13000)), "big.3ds",
       "RingSceneFile: " + inputs_ + "/big.3ds is larger than the item's 12999 bytes"},
      {"BMP of the wrong file size", swap("ring-texture.bmp", "long.bmp"),
       text(MakeBmpItem(256, 256, GreyPalette(), std::vector<uint8_t>(65536, 0), {0, 0})), "long.bmp",
       "RingTexture: " + inputs_ + "/long.bmp is larger than the item's 66614 bytes"},
      {"BMP of the wrong dimensions", swap("ring-texture.bmp", "tall.bmp"),
       text(MakeBmpItem(128, 512, GreyPalette(), std::vector<uint8_t>(65536, 0))), "tall.bmp",
       "RingTexture: " + inputs_ + "/tall.bmp is 128 x 512, the item needs 256 x 256"},
      {"BMP too short for its item", swap("ring-texture.bmp", "short.bmp"),
       text(MakeBmpItem(256, 255, GreyPalette(), std::vector<uint8_t>(65280, 0))), "short.bmp",
       "RingTexture: " + inputs_ + "/short.bmp has 66358 bytes, the item has 66614"},
      {"damaged BMP", swap("ring-texture.bmp", "odd.bmp"),
       text(MakeBmpItem(254, 256, GreyPalette(), std::vector<uint8_t>(65536, 0))), "odd.bmp",
       "RingTexture: " + inputs_ + "/odd.bmp: width 254 is not a multiple of 4"},
      {"neither PNG nor BMP", swap("panel.png", "panel.txt"), "hello", "panel.txt",
       "BrowserPanel: " + inputs_ + "/panel.txt is neither a PNG nor a BMP file"},
      {"file not there", swap("title.png", "nowhere.png"), "", "", "cannot open " + inputs_ + "/nowhere.png"},
      {"item given twice", good + "RingCaption = caption.png\n", "", "", "RingCaption is given twice"},
      {"unknown item", good + "RingCaptions = caption.png\n", "", "", "unknown item 'RingCaptions'"},
      {"bad option value", good + "TitleSheet.dither = maybe\n", "", "", "dither must be on or off"},
  };
  // Files of earlier cases stay in the input folder, which does no harm because each extra file
  // has its own name. The pack must still be absent after every case, or the next one would fail
  // as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (!c.fileName.empty()) WriteText(inputs_ + "/" + c.fileName, c.file);
    WriteText(manifest_, c.manifest);
    ExpectBuildRefused(c.expected);
    EXPECT_TRUE(NoTemporaryFilesIn(folder_));
  }
  // A folder that cannot take the pack: the same, and nothing left behind.
  WriteText(manifest_, good);
  // The manifest is the good one again, so the output path is the only reason left to refuse.
  RunResult built = RunZebpack({"build", manifest_, "-o", folder_ + "/missing/pelsark."});
  EXPECT_EQ(built.status, 1);
  EXPECT_NE(built.err.find("cannot create a file beside"), std::string::npos);
}

// ---- The closing item ----------------------------------------------------------------------

// Blank pictures and minimal scenes (nothing to reduce to 256 colours) and their manifest.
std::string WriteBlankInputs(const std::string& folder) {
  std::string manifest;
  for (int i = 0; i < kPackItemCount; ++i) {
    const PackItemInfo& info = kPackItems[i];
    const std::string file = std::string(info.name) + (info.kind == PackItemKind::Scene ? ".3ds" : ".bmp");
    WriteFileBytes(folder + "/" + file, BlankPackItem(i));
    // The file names carry no folder: zebpack looks for them beside the manifest, so the returned
    // text must be saved in the same folder. Callers add the closing keys at its end.
    manifest += std::string(info.name) + " = " + file + "\n";
  }
  return manifest;
}

// zebpack list's line of the closing item, of `size` bytes.
std::string ClosingListLine(std::size_t size, const std::string& verdict) {
  std::string bytes = std::to_string(size);
  // Pads the size on the left to 7 places: a size of 300 gets four spaces. The min keeps the
  // unsigned subtraction from wrapping when the number has more than 7 digits.
  bytes.insert(0, 7 - std::min<std::size_t>(7, bytes.size()), ' ');
  return "12 ClosingItem       1043527 " + bytes + " text    -        " + verdict + "\n";
}

// The name as the manifest gives it (a '#' after a space is part of it) and in code page 437.
const std::string kNameUtf8 = "Caf\xC3\xA9 Night #2 \xC3\xA9t\xC3\xA9 2027";
// Each accented letter is two bytes in UTF-8 and one, 82h, here, so lengths in the pack are not
// those of the manifest.
const std::string kNameCp437 = "Caf\x82 Night #2 \x82t\x82 2027";
// The text file as an editor on Windows may save it (a byte-order mark, CR LF), and its lines in
// code page 437.
const std::string kTextUtf8 =
    "\xEF\xBB\xBF" "Caf\xC3\xA9 Night  --  1/3 july 2027\r\n\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90 bring \xC2\xAB" "disks\xC2\xBB\r\n\r\nsee you!";
// The byte-order mark is gone, CR LF has become a single LF, and the last line has gained the
// newline it lacked. The literal is split before "disks" because its d would otherwise be read as
// another digit of the hexadecimal escape.
const std::string kTextCp437 = "Caf\x82 Night  --  1/3 july 2027\n\xDA\xC4\xBF bring \xAE" "disks\xAF\n\nsee you!\n";

TEST_F(ZebpackTest, ClosingItemIsBuiltListedAndExtractedBack) {
  const std::string items = WriteBlankInputs(inputs_);
  WriteText(inputs_ + "/closing.txt", kTextUtf8);
  // The comment after closing.txt has to be cut off, while the "#2" inside the name has to be
  // kept.
  WriteText(manifest_, items + "InvitationName = " + kNameUtf8 + "\nClosingText = closing.txt  # the end\n");
  RunResult built = RunZebpack({"build", manifest_, "-o", pack_});
  ASSERT_EQ(built.status, 0) << built.err;
  const std::vector<uint8_t> pack = ReadFileBytes(pack_);
  ASSERT_GT(pack.size(), static_cast<std::size_t>(kDataPackSize));
  // The closing item begins right at the end of the fixed-size pack and runs to the end of the
  // file. It is compared whole with the fixture's own layout, so nothing may follow it.
  EXPECT_EQ(std::vector<uint8_t>(pack.begin() + kDataPackSize, pack.end()), closingtest::LayOut(kNameCp437, kTextCp437));

  RunResult listed = RunZebpack({"list", pack_});
  EXPECT_EQ(listed.status, 0) << listed.err;
  const std::size_t line = listed.out.find(ClosingListLine(pack.size() - kDataPackSize, "ok"));
  ASSERT_NE(line, std::string::npos) << listed.out;
  // Everything after the item's line must match, so the text has to be the last thing listed. The
  // heading gets a rule of 29 strokes, one for each character and not for each of its 30 UTF-8
  // bytes, and then an empty line that is not in the text itself.
  EXPECT_EQ(listed.out.substr(listed.out.find('\n', line) + 1),
            "   InvitationName = " + kNameUtf8 + "\n"
            "   | Caf\xC3\xA9 Night  --  1/3 july 2027\n"
            "   | " + [] { std::string u; for (int i = 0; i < 29; ++i) u += "\xE2\x94\x80"; return u; }() + "\n"
            "   |\n"
            "   | \xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90 bring \xC2\xAB" "disks\xC2\xBB\n"
            "   |\n"
            "   | see you!\n");

  RunResult extracted = RunZebpack({"extract", pack_, folder_ + "/out"});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  // The output is itself a piece of manifest, and the rebuild below relies on that by appending it
  // to the picture lines.
  EXPECT_EQ(extracted.out, "InvitationName = " + kNameUtf8 + "\nClosingText = 12-ClosingText.txt\n");
  const std::vector<uint8_t> text = ReadFileBytes(folder_ + "/out/12-ClosingText.txt");
  EXPECT_EQ(std::string(text.begin(), text.end()),
            "Caf\xC3\xA9 Night  --  1/3 july 2027\n\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90 bring \xC2\xAB" "disks\xC2\xBB\n\nsee you!\n");
  // What extract wrote builds the same pack again.
  WriteText(folder_ + "/out/again.manifest", WriteBlankInputs(folder_ + "/out") + extracted.out);
  // The manifest lies beside 12-ClosingText.txt, so the bare file name in it is found. The
  // extracted text has neither a byte-order mark nor CR, yet the pack must come out the same.
  ASSERT_EQ(RunZebpack({"build", folder_ + "/out/again.manifest", "-o", folder_ + "/again"}).status, 0);
  EXPECT_TRUE(ReadFileBytes(folder_ + "/again") == pack);
  // So do the manifest and the description that extract wrote, closing item and all.
  ASSERT_EQ(RunZebpack({"build", folder_ + "/out/pack.manifest", "-o", folder_ + "/from-manifest"}).status, 0);
  EXPECT_TRUE(ReadFileBytes(folder_ + "/from-manifest") == pack);
  // The make command starts from the description instead of a manifest and must reach the same
  // bytes.
  const RunResult made = RunZebpack({"make", folder_ + "/out/pack.invitation", "-o", folder_ + "/from-description"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(ReadFileBytes(folder_ + "/from-description") == pack);
}

TEST_F(ZebpackTest, ClosingKeysOutsideTheCodePageOrTheScreenAreRefused) {
  const std::string items = WriteBlankInputs(inputs_);
  const std::string name = "InvitationName = Night\n";
  const std::string text = "ClosingText = closing.txt\n";
  struct Case {
    const char* label;
    std::string keys, file;  // the manifest's closing keys, closing.txt
    std::string expected;    // found in the one line of stderr
  };
  // Each is one past a limit: 26 lines where 25 fit, and a second line of 81 columns where 80 fit.
  // The newline after the last line does not count as a 27th line.
  std::string lines26, wide;
  for (int i = 0; i < 26; ++i) lines26 += "line\n";
  wide = "Night\n" + std::string(81, 'w') + "\n";
  // Columns count characters from 1, not bytes: in "it's" with the curly mark it is column 3, and
  // the euro sign after "Night " is column 7. The byte E9h followed by a plain t is no UTF-8
  // sequence, so it is reported as such at column 5. The name stands on the line after the items,
  // hence kPackItemCount + 1.
  const Case cases[] = {
      {"a quotation mark outside the code page", name + text, "Night\nit\xE2\x80\x99s on\n",
       inputs_ + "/closing.txt: line 2, column 3: U+2019 '\xE2\x80\x99' is not a printable character of code page 437"},
      {"a tab", name + text, "Night\n\tbye\n",
       inputs_ + "/closing.txt: line 2, column 1: U+0009 is not a printable character of code page 437"},
      {"not UTF-8", name + text, "Night\nbye \xE9t\xE9\n", inputs_ + "/closing.txt: line 2, column 5: not UTF-8"},
      {"a name outside the code page", "InvitationName = Night \xE2\x82\xAC\n" + text, "Night\n",
       ":" + std::to_string(kPackItemCount + 1) + ": InvitationName, column 7: U+20AC"},
      {"26 lines", name + text, lines26, inputs_ + "/closing.txt: the text has 26 lines, the text screen holds 25"},
      {"81 columns", name + text, wide, inputs_ + "/closing.txt: line 2 has 81 columns, the text screen has 80"},
      {"no heading", name + text, "\nbye\n", inputs_ + "/closing.txt: the text has no heading"},
      {"an empty name", "InvitationName =\n" + text, "Night\n", "InvitationName: the name is empty"},
      {"the name alone", name, "", "InvitationName needs ClosingText as well"},
      {"the text alone", text, "Night\n", "ClosingText needs InvitationName as well"},
      {"the name twice", name + name + text, "Night\n", "InvitationName is given twice"},
      {"the text twice", name + text + text, "Night\n", "ClosingText is given twice"},
      {"no text file", name + "ClosingText = nowhere.txt\n", "", "cannot open " + inputs_ + "/nowhere.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteText(inputs_ + "/closing.txt", c.file);
    // The items are valid in every case, so only the closing keys or the text can be the reason
    // for the refusal.
    WriteText(manifest_, items + c.keys);
    ExpectBuildRefused(c.expected);
  }
}

TEST_F(ZebpackTest, ListRefusesDamagedClosingItemsAsTheShowDoes) {
  for (const closingtest::Damage& damage : closingtest::Damages()) {
    SCOPED_TRACE(damage.label);
    std::vector<uint8_t> pack = MakePackImage({});
    // The damaged item is put directly behind a sound pack of the fixed size, which is why the
    // offset in the message is 1043527 each time.
    pack.insert(pack.end(), damage.item.begin(), damage.item.end());
    WriteFileBytes(pack_, pack);
    RunResult listed = RunZebpack({"list", pack_});
    EXPECT_EQ(listed.status, 1);
    EXPECT_NE(listed.out.find(ClosingListLine(damage.item.size(), "NOT VALID: " + damage.reason)), std::string::npos)
        << listed.out;
    // The reason must be the same in the listing and in the error output, and the error output
    // must hold this one line and nothing else.
    EXPECT_EQ(listed.err, "zebpack: " + pack_ + ": damaged closing item at offset 1043527 (" + damage.reason + ")\n");
  }
}

// No fixture is needed, since these command lines must be turned down for their shape alone.
// Status 2 keeps a wrong call apart from the 1 given for a bad input: "build m" lacks its output,
// "build -o x" its manifest, and decode has one name too many.
TEST(ZebpackUsage, BadCommandLinesGiveStatusTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"pack"}, {"build", "m"}, {"build", "-o", "x"}, {"list"}, {"extract", "a"}, {"decode", "a", "b", "c"},
  };
  for (const auto& args : cases) {
    RunResult run = RunZebpack(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("usage: zebpack", 0), 0u);
  }
}

}  // namespace
