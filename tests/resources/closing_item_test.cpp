// The pack's closing item: its layout field by field, the encoder and decoder against each
// other, the bounds exactly at their limits, and the show's reader on packs with and without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/virtual/host_virtual.h"
#include "resources/pack.h"
#include "support/bmp_fixture.h"
#include "support/closing_fixture.h"

namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(ClosingItem, EncodesTheLayoutAndDecodesItBack) {
  const ClosingWords words = closingtest::SampleWords();
  ASSERT_EQ(CheckClosingWords(words), "");
  const std::vector<uint8_t> item = EncodeClosingItem(words);
  EXPECT_EQ(item, closingtest::LayOut(words.name, Joined(words.lines)));
  const DecodedClosing decoded = DecodeClosingItem(item.data(), item.size());
  EXPECT_EQ(decoded.error, "");
  EXPECT_EQ(decoded.words.name, words.name);
  EXPECT_EQ(decoded.words.lines, words.lines);
}

// Each bound taken whole: the longest name, 25 lines of 80 columns (the largest item), every
// printable byte; a one-line text of one character, the smallest.
TEST(ClosingItem, BoundsHoldExactlyAtTheirLimits) {
  std::string everyByte;
  for (int byte = 0x20; byte <= 0xFF; ++byte)
    if (byte != 0x7F) everyByte.push_back(static_cast<char>(byte));
  const std::vector<ClosingWords> cases = {
      {std::string(80, 'N'), std::vector<std::string>(25, std::string(80, 'x'))},
      {"N", {"x"}},
      {"N", {everyByte.substr(0, 80), everyByte.substr(80, 80), everyByte.substr(160)}},
  };
  for (const ClosingWords& words : cases) {
    SCOPED_TRACE(words.name.size());
    ASSERT_EQ(CheckClosingWords(words), "");
    const std::vector<uint8_t> item = EncodeClosingItem(words);
    EXPECT_LE(item.size(), kClosingItemMaxSize);
    const DecodedClosing decoded = DecodeClosingItem(item.data(), item.size());
    EXPECT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.words.lines, words.lines);
  }
  EXPECT_EQ(EncodeClosingItem(cases[0]).size(), kClosingItemMaxSize);
}

TEST(ClosingItem, DamagedItemsAreRefusedWithTheirReason) {
  std::vector<closingtest::Damage> damages = closingtest::Damages();
  for (closingtest::Damage& tail : closingtest::UntaggedTails()) damages.push_back(std::move(tail));
  for (const closingtest::Damage& damage : damages) {
    SCOPED_TRACE(damage.label);
    if (damage.item.size() > kClosingItemMaxSize) continue;  // the readers' bound, before decoding
    const DecodedClosing decoded = DecodeClosingItem(damage.item.data(), damage.item.size());
    EXPECT_EQ(decoded.error, damage.reason);
  }
  EXPECT_NE(DecodeClosingItem(nullptr, 40).error, "");
}

// The show's reader runs in its own folder, where it opens "pelsark.".
class ClosingReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    folder_ = MakeTempDirectory("zeb-closing-reader");
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }
  void WritePack(const std::vector<uint8_t>& closingItem) {
    std::vector<uint8_t> pack = MakePackImage({});
    pack.insert(pack.end(), closingItem.begin(), closingItem.end());
    WriteFileBytes(folder_ + "/" + kDataPackName, pack);
  }
  std::filesystem::path previous_;
  std::string folder_;
};

// No closing item: a pack of its eleven items alone, a shorter one, none at all.
TEST_F(ClosingReaderTest, PacksWithoutTheItemKeepTheShowsOwnWords) {
  ClosingWords words{"untouched", {"untouched"}};
  EXPECT_FALSE(LoadClosingWords(&words));
  WritePack({});
  EXPECT_FALSE(LoadClosingWords(&words));
  std::filesystem::resize_file(folder_ + "/" + kDataPackName, 1000);
  EXPECT_FALSE(LoadClosingWords(&words));
  // Bytes of one's own after the items are no closing item: ignored, as before there was one.
  for (const closingtest::Damage& tail : closingtest::UntaggedTails()) {
    SCOPED_TRACE(tail.label);
    WritePack(tail.item);
    EXPECT_FALSE(LoadClosingWords(&words));
  }
  EXPECT_EQ(words.name, "untouched");
}

TEST_F(ClosingReaderTest, ReadsThePacksWords) {
  WritePack(EncodeClosingItem(closingtest::SampleWords()));
  ClosingWords words;
  ASSERT_TRUE(LoadClosingWords(&words));
  EXPECT_EQ(words.name, closingtest::SampleWords().name);
  EXPECT_EQ(words.lines, closingtest::SampleWords().lines);
}

TEST_F(ClosingReaderTest, DamagedItemsAreFatalWithThePacksMessage) {
  for (const closingtest::Damage& damage : closingtest::Damages()) {
    SCOPED_TRACE(damage.label);
    WritePack(damage.item);
    ClosingWords words;
    int status = -1;
    testing::internal::CaptureStdout();
    try {
      LoadClosingWords(&words);
    } catch (const ProcessEnd& end) {
      status = end.status;
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "pelsark.: damaged closing item at offset 1043527 (" + damage.reason + ")\n");
  }
}

}  // namespace
