// The picture loaders against packs written byte by byte: palette conversion, row order, fresh
// arrays, and the fatal path for a missing pack and every kind of damaged item.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/virtual/host_virtual.h"
#include "resources/pack.h"
#include "support/bmp_fixture.h"

namespace {

// Positions in kPackItems, counted from 0. They must follow the table's order, because the helpers
// use them to choose which item of the pack a made picture replaces.
constexpr int kRingCaptionIndex = 0;
constexpr int kBrowserBackgroundIndex = 1;
constexpr int kRingTextureIndex = 5;

// Each test runs in its own folder, since the loaders open "pelsark." where they stand.
class PackLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old folder has to be read before the change of folder below, or TearDown would have
    // nowhere to return to.
    previous_ = std::filesystem::current_path();
    folder_ = MakeTempDirectory("zeb-pack-loader");
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    // Leave the folder before deleting it: otherwise the process would stand in a removed
    // directory, and Windows refuses to remove a current one.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path previous_;
  std::string folder_;
};

// What a fatal load printed and the status it ended with; status -1 when it returned.
struct FatalOutcome {
  // No expected fatal status is -1, so a load that wrongly returns fails the tests' comparison
  // with 1.
  int status = -1;
  std::string output;
};

// Runs `load` with standard output captured. A fatal load ends in a ProcessEnd exception here
// instead of ending the process, so the output can be collected after the catch on both ways out,
// returned or fatal.
FatalOutcome RunExpectingFatal(const std::function<void()>& load) {
  FatalOutcome outcome;
  testing::internal::CaptureStdout();
  try {
    load();
  } catch (const ProcessEnd& end) {
    outcome.status = end.status;
  }
  outcome.output = testing::internal::GetCapturedStdout();
  return outcome;
}

// Independent of the loader: the 5-bit channels of an 8-bit (B, G, R) entry.
Rgb555 Expected555(const BmpColour& c) {
  // Dividing by 8 drops the low 3 bits, and red goes in the highest of the three fields. For
  // example (B, G, R) = (8, 16, 248) gives 1, 2 and 31, which pack to 0x7C41.
  return static_cast<Rgb555>(((c.red / 8) << 10) | ((c.green / 8) << 5) | (c.blue / 8));
}

// A palette where entry i has distinct channels, so a swapped channel or entry shows.
std::vector<BmpColour> RampPalette() {
  // Blue rises with i, green falls and red steps by 7 modulo 256. Entry 40 is blue 40, green 215,
  // red 280 & 255 = 24, which Expected555 turns into 0x0F45.
  std::vector<BmpColour> palette(256);
  for (int i = 0; i < 256; ++i)
    palette[static_cast<std::size_t>(i)] = BmpColour{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                                     static_cast<uint8_t>((i * 7) & 255), 0};
  return palette;
}

// Index bytes (bottom row first) whose value depends on file row and column.
std::vector<uint8_t> PatternIndices(int width, int height) {
  // The sum wraps modulo 256 in the cast. Row and column carry different weights, so swapping them
  // shows: row 1, column 2 gives 31 + 6 + 3 = 40, but row 2, column 1 gives 62 + 3 + 3 = 68.
  std::vector<uint8_t> indices(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x)
      indices[static_cast<std::size_t>(row * width + x)] = static_cast<uint8_t>(row * 31 + x * 3 + (row ^ x));
  return indices;
}

TEST_F(PackLoaderTest, PaletteEntriesBecomeRgb555) {
  struct Case {
    BmpColour entry;
    Rgb555 expected;
  };
  // The entry of three sevens tells cutting from rounding: 7 / 8 must become 0, where rounding
  // would give 1 in each channel.
  const Case cases[] = {
      {{255, 255, 255, 0}, 0x7FFF},
      {{7, 7, 7, 0}, 0x0000},
      {{8, 16, 248, 0}, static_cast<Rgb555>((31 << 10) | (2 << 5) | 1)},  // (B, G, R)
      {{0, 0, 255, 99}, static_cast<Rgb555>(31 << 10)},                   // reserved byte ignored
      {{255, 0, 0, 0}, 31},
  };
  std::vector<BmpColour> palette = GreyPalette();
  // The other pixels keep index 0, while the cases take palette entries 10 to 14, so changing
  // those entries leaves the background alone.
  std::vector<uint8_t> indices(132 * 100, 0);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    palette[10 + i] = cases[i].entry;
    indices[i] = static_cast<uint8_t>(10 + i);  // bottom row, column i
  }
  WritePackFile(folder_, {{kRingCaptionIndex, MakePackPicture(kRingCaptionIndex, palette, indices)}});
  Rgb555* picture = LoadPackImage(kRingCaption.offset, kRingCaption.size);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(picture[99 * 132 + i], cases[i].expected);  // the bottom row is the last row
  }
  EXPECT_EQ(picture[0], 0);  // grey entry 0 elsewhere
  // The caller owns the array LoadPackImage returns and releases it with std::free, not delete[].
  std::free(picture);
}

TEST_F(PackLoaderTest, LoadPackImageTurnsRowsTopDownAndIntoKeepsFileOrder) {
  std::vector<BmpColour> palette = RampPalette();
  std::vector<uint8_t> indices = PatternIndices(256, 256);
  WritePackFile(folder_, {{kRingTextureIndex, MakePackPicture(kRingTextureIndex, palette, indices)}});

  Rgb555* topDown = LoadPackImage(kRingTexture.offset, kRingTexture.size);
  // 0xFFFF has the top bit set, which no Expected555 result has, so a pixel the loader never
  // writes counts as a mismatch.
  std::vector<Rgb555> page(256 * 256, 0xFFFF);
  LoadPackImageInto(kRingTexture.offset, kRingTexture.size, page.data());
  // Mismatches are summed and checked once, so one wrong row order does not print a failure for
  // each of the 65536 pixels.
  int mismatches = 0;
  for (int fileRow = 0; fileRow < 256; ++fileRow)
    for (int x = 0; x < 256; ++x) {
      Rgb555 expected = Expected555(palette[indices[static_cast<std::size_t>(fileRow * 256 + x)]]);
      // The two loaders differ only in the row: file row 0, the bottom of the picture, is row 255
      // of the returned array but row 0 of the texture page.
      mismatches += topDown[(255 - fileRow) * 256 + x] != expected;
      mismatches += page[static_cast<std::size_t>(fileRow * 256 + x)] != expected;
    }
  EXPECT_EQ(mismatches, 0);
  std::free(topDown);
}

TEST_F(PackLoaderTest, NonSquarePictureKeepsItsRowLength) {
  // 132 x 100: a row-length mix-up would show here and not in a square texture.
  std::vector<BmpColour> palette = RampPalette();
  std::vector<uint8_t> indices = PatternIndices(132, 100);
  WritePackFile(folder_, {{kRingCaptionIndex, MakePackPicture(kRingCaptionIndex, palette, indices)}});
  Rgb555* picture = LoadPackImage(kRingCaption.offset, kRingCaption.size);
  int mismatches = 0;
  for (int fileRow = 0; fileRow < 100; ++fileRow)
    for (int x = 0; x < 132; ++x)
      mismatches += picture[(99 - fileRow) * 132 + x] !=
                    Expected555(palette[indices[static_cast<std::size_t>(fileRow * 132 + x)]]);
  EXPECT_EQ(mismatches, 0);
  std::free(picture);
}

TEST_F(PackLoaderTest, TwoLoadsGiveTwoIndependentArrays) {
  std::vector<uint8_t> indices = PatternIndices(320, 200);
  WritePackFile(folder_, {{kBrowserBackgroundIndex, MakePackPicture(kBrowserBackgroundIndex, RampPalette(), indices)}});
  Rgb555* first = LoadPackImage(kBrowserBackground.offset, kBrowserBackground.size);
  Rgb555* second = LoadPackImage(kBrowserBackground.offset, kBrowserBackground.size);
  // Both arrays are still held here. Had the first been freed before the second load, the
  // allocator could have handed out the same address again.
  ASSERT_NE(first, second);
  std::vector<Rgb555> copy(second, second + 320 * 200);
  EXPECT_TRUE(std::equal(first, first + 320 * 200, second));
  // Flipping all 15 colour bits changes every pixel whatever its value, 0x0000 to 0x7FFF for
  // instance, so any storage shared with the second array would show against the copy taken above.
  for (int i = 0; i < 320 * 200; ++i) first[i] = static_cast<Rgb555>(~first[i] & 0x7FFF);
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), second));
  std::free(first);
  std::free(second);
}

// Nothing writes a pack here, so the fresh folder from SetUp is empty. Both loaders must end with
// the same text, which has no newline, unlike the message for a damaged picture.
TEST_F(PackLoaderTest, MissingPackIsFatalWithItsMessage) {
  for (bool into : {false, true}) {
    SCOPED_TRACE(into);
    std::vector<Rgb555> page(256 * 256);
    FatalOutcome outcome = RunExpectingFatal([&] {
      if (into)
        LoadPackImageInto(kRingTexture.offset, kRingTexture.size, page.data());
      else
        std::free(LoadPackImage(kRingCaption.offset, kRingCaption.size));
    });
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, "fichier pelsark. non trouve");
  }
}

// One damaged item: the pack to write, the load to try and the reason the message must give.
struct DamageCase {
  const char* label;
  // A function, not bytes, so that each pack of about a megabyte is built only when its case runs.
  std::function<std::vector<uint8_t>()> pack;
  bool into;  // LoadPackImageInto a texture page, else LoadPackImage
  // The offset and size handed to the loader. They need not be an entry of kPackItems: the range
  // cases use made-up ones.
  PackItem item;
  std::string reason;
};

// The dimensions in the header and the number of pixel bytes are separate arguments, so a header
// can claim more or less than the item holds. The size passed on is that of the item being
// replaced, which keeps the reasons' byte counts at the table's values.
std::vector<uint8_t> PackWithPicture(int index, int32_t width, int32_t height, std::size_t pixelBytes) {
  std::vector<uint8_t> bytes = MakeBmpItem(width, height, GreyPalette(), std::vector<uint8_t>(pixelBytes, 1), {},
                                           static_cast<std::size_t>(kPackItems[index].item.size));
  return MakePackImage({{index, bytes}});
}

// Most pictures break one rule while meeting its neighbours, so the reason shows which check
// fired. Width 321 by 10 is 3210 pixels and fits its item; 320 x 201 needs 65398 bytes of 65078;
// 128 x 512 has the same 65536 pixels as a real texture, so only the shape gives it away. The huge
// case has a width divisible by 4, and its product overflows 32 bits, so the size must be computed
// wider. A texture of height 0 must report the height, which puts the picture's own checks before
// the 256 x 256 one.
std::vector<DamageCase> DamageCases() {
  // An unaltered pack: in the cases that use it, the fault lies in the offset or size asked for.
  auto whole = [] { return MakePackImage({}); };
  return {
      {"past the pack's end", whole, false, {kDataPackSize - 1000, 14278},
       "an item of 14278 bytes does not lie inside the 1043527-byte pack"},
      {"negative offset", whole, false, {-2, 14278}, "an item of 14278 bytes does not lie inside the 1043527-byte pack"},
      {"size below header and palette", whole, false, {0, 1077},
       "an item of 1077 bytes cannot hold the 1078 bytes of header and palette"},
      {"negative size", whole, false, {14278, -5}, "an item of -5 bytes cannot hold the 1078 bytes of header and palette"},
      {"short file", [] {
         std::vector<uint8_t> pack = MakePackImage({});
         // The item spans bytes 14278 to 79356, so it starts inside the cut file and ends outside.
         // The reason must quote 50000, the length of the file present and not kDataPackSize.
         pack.resize(50000);
         return pack;
       }, false, kBrowserBackground, "an item of 65078 bytes does not lie inside the 50000-byte pack"},
      {"width 0", [] { return PackWithPicture(1, 0, 200, 64000); }, false, kBrowserBackground, "width 0 is not positive"},
      {"negative width", [] { return PackWithPicture(1, -320, 200, 64000); }, false, kBrowserBackground,
       "width -320 is not positive"},
      {"width not a multiple of 4", [] { return PackWithPicture(0, 321, 10, 3210); }, false, kRingCaption,
       "width 321 is not a multiple of 4"},
      {"height 0", [] { return PackWithPicture(1, 320, 0, 64000); }, false, kBrowserBackground, "height 0 is not positive"},
      {"negative height", [] { return PackWithPicture(1, 320, -200, 64000); }, false, kBrowserBackground,
       "height -200 is not positive"},
      {"pixels past the item", [] { return PackWithPicture(1, 320, 201, 64000); }, false, kBrowserBackground,
       "1078 + 320 x 201 pixel bytes run past the item's 65078 bytes"},
      {"huge dimensions", [] { return PackWithPicture(1, 0x7FFFFFFC, 0x7FFFFFFF, 64000); }, false,
       kBrowserBackground, "1078 + 2147483644 x 2147483647 pixel bytes run past the item's 65078 bytes"},
      {"texture not 256 x 256", [] { return PackWithPicture(5, 128, 512, 65536); }, true, kRingTexture,
       "a texture must be 256 x 256, this picture is 128 x 512"},
      {"texture item damaged", [] { return PackWithPicture(5, 256, 0, 65536); }, true, kRingTexture,
       "height 0 is not positive"},
  };
}

TEST_F(PackLoaderTest, DamagedItemsAreFatalWithAMessageNamingPackAndOffset) {
  for (const DamageCase& c : DamageCases()) {
    SCOPED_TRACE(c.label);
    WriteFileBytes(folder_ + "/" + kDataPackName, c.pack());
    std::vector<Rgb555> page(256 * 256);
    FatalOutcome outcome = RunExpectingFatal([&] {
      if (c.into)
        LoadPackImageInto(c.item.offset, c.item.size, page.data());
      else
        std::free(LoadPackImage(c.item.offset, c.item.size));
    });
    EXPECT_EQ(outcome.status, 1);
    // The whole output is compared, so a second message or a missing newline fails too. The offset
    // is printed as it was passed, -2 included.
    EXPECT_EQ(outcome.output,
              "pelsark.: damaged picture at offset " + std::to_string(c.item.offset) + " (" + c.reason + ")\n");
  }
}

TEST_F(PackLoaderTest, EachLoadOpensAndClosesThePack) {
  // With the pack replaced between two loads, the second load sees the new file.
  std::vector<BmpColour> one = GreyPalette(), two = GreyPalette();
  // Entries are in (B, G, R) order, so this one is red and the next blue. No indices are given
  // below, and pixel 0 is expected to show entry 0.
  one[0] = {0, 0, 248, 0};
  two[0] = {248, 0, 0, 0};
  WritePackFile(folder_, {{kRingCaptionIndex, MakePackPicture(kRingCaptionIndex, one, {})}});
  Rgb555* first = LoadPackImage(kRingCaption.offset, kRingCaption.size);
  WritePackFile(folder_, {{kRingCaptionIndex, MakePackPicture(kRingCaptionIndex, two, {})}});
  Rgb555* second = LoadPackImage(kRingCaption.offset, kRingCaption.size);
  EXPECT_EQ(first[0], MakeRgb555(31, 0, 0));
  EXPECT_EQ(second[0], MakeRgb555(0, 0, 31));
  std::free(first);
  std::free(second);
  // No descriptor is left open: the count of open descriptors is what it was.
#if defined(_WIN32)
  // Counted in Linux's /proc/self/fd; under Wine that lists Wine's own descriptors, which its
  // threads open and close meanwhile.
  GTEST_SKIP() << "no /proc/self/fd of the program's own on Windows";
#endif
  // Listing the directory opens a descriptor of its own, which is counted in both calls and so
  // cancels out in the comparison.
  auto openCount = [] {
    int n = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  // Counted after the loads above, so the comparison covers exactly one further load.
  int before = openCount();
  std::free(LoadPackImage(kRingCaption.offset, kRingCaption.size));
  EXPECT_EQ(openCount(), before);
}

TEST(PackItems, TableMatchesTheItemsAndTheirPictures) {
  const PackItem constants[kPackItemCount] = {kRingCaption,    kBrowserBackground, kClosingTexture, kClosingSceneFile,
                                              kClosingOverlay, kRingTexture,       kRingSceneFile,  kBrowserPanel,
                                              kBrowserText,    kTitleBackground,   kTitleSheet};
  // Where the next item must begin. The items have to follow each other with no gap or overlap:
  // the caption's 1078 + 132 x 100 = 14278 bytes put the browser background at 14278, and its
  // 65078 bytes move this to 79356.
  int32_t next = 0;
  for (int i = 0; i < kPackItemCount; ++i) {
    const PackItemInfo& info = kPackItems[i];
    SCOPED_TRACE(info.name);
    EXPECT_EQ(info.item.offset, constants[i].offset);
    EXPECT_EQ(info.item.size, constants[i].size);
    EXPECT_EQ(info.item.offset, next);
    next = info.item.offset + info.item.size;
    // Scenes have no picture to measure, but `next` is already advanced, so they still count
    // towards the pack's total size.
    if (info.kind == PackItemKind::Scene) continue;
    // A whole BMP: header, palette, the pixels; only BrowserText has 2 bytes more.
    int32_t extra = i == 8 ? 2 : 0;
    EXPECT_EQ(1078 + info.width * info.height + extra, info.item.size);
    // Compares two truths, so it holds both ways: a texture must be 256 x 256, and no other
    // picture may be.
    EXPECT_EQ(info.kind == PackItemKind::Texture, info.width == 256 && info.height == 256);
  }
  EXPECT_EQ(next, kDataPackSize);
}

// The shared decoder on its own: what it refuses leaves the output alone, what it takes it
// takes exactly (an item of exactly 1078 + width x height bytes).
TEST(DecodePackPicture, RefusesWithoutTouchingTheOutput) {
  struct Case {
    const char* label;
    std::vector<uint8_t> item;
    std::string error;
  };
  const Case cases[] = {
      {"empty", {}, "item of 0 bytes is shorter than the 1078 bytes of header and palette"},
      {"header only", std::vector<uint8_t>(1077, 0), "item of 1077 bytes is shorter than the 1078 bytes of header and palette"},
      {"one pixel short", MakeBmpItem(8, 2, GreyPalette(), std::vector<uint8_t>(15, 0)),
       "1078 + 8 x 2 pixel bytes run past the item's 1093 bytes"},
      {"width 6", MakeBmpItem(6, 2, GreyPalette(), std::vector<uint8_t>(12, 0)), "width 6 is not a multiple of 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A marker value in 64 pixels, more than the largest case's 8 x 2 picture needs, so even a
    // partial write before the refusal would be seen.
    std::vector<Rgb555> out(64, 0x1234);
    // The empty item goes in as a null pointer, so the length has to be refused before any byte is
    // read.
    DecodedPicture picture = DecodePackPicture(c.item.empty() ? nullptr : c.item.data(), c.item.size(), true, out.data());
    EXPECT_EQ(picture.error, c.error);
    // The size stays 0 even when the header could be read, as in the 8 x 2 case whose item has
    // 1093 bytes where 1094 are needed.
    EXPECT_EQ(picture.width, 0);
    EXPECT_EQ(picture.height, 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0x1234), 64);
  }
}

TEST(DecodePackPicture, ExactSizeDecodesBothRowOrders) {
  std::vector<BmpColour> palette = RampPalette();
  std::vector<uint8_t> indices = PatternIndices(8, 3);
  std::vector<uint8_t> item = MakeBmpItem(8, 3, palette, indices);
  // 1078 bytes of header and palette plus 8 x 3 pixels. The item ends with its last pixel, so a
  // bound that is off by one would refuse it.
  ASSERT_EQ(item.size(), 1078u + 24u);
  std::vector<Rgb555> topDown(24), fileOrder(24);
  DecodedPicture a = DecodePackPicture(item.data(), item.size(), true, topDown.data());
  DecodedPicture b = DecodePackPicture(item.data(), item.size(), false, fileOrder.data());
  EXPECT_EQ(a.error, "");
  EXPECT_EQ(b.error, "");
  EXPECT_EQ(a.width, 8);
  EXPECT_EQ(a.height, 3);
  for (int row = 0; row < 3; ++row)
    for (int x = 0; x < 8; ++x) {
      Rgb555 expected = Expected555(palette[indices[static_cast<std::size_t>(row * 8 + x)]]);
      EXPECT_EQ(fileOrder[static_cast<std::size_t>(row * 8 + x)], expected);
      // With three rows, file row 0 lands on row 2 and the middle row stays where it is.
      EXPECT_EQ(topDown[static_cast<std::size_t>((2 - row) * 8 + x)], expected);
    }
}

}  // namespace
