// The checks LoadMusicModule makes before the player sees a file, and the error texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "music/music_fixtures.h"
#include "music/sound.h"
#include "music/sound_internal.h"

namespace {

using music_test::PositionModule;
using music_test::WriteTempFile;

class XmCheckTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetSoundSystem();
    valid_ = xm::WriteXm(PositionModule());
  }
  void TearDown() override { ResetSoundSystem(); }

  // Offset of `text` in the fixture's bytes (a name stored in a header).
  size_t Find(const std::string& text) const {
    const auto at = std::search(valid_.begin(), valid_.end(), text.begin(), text.end());
    EXPECT_NE(at, valid_.end()) << text;
    return static_cast<size_t>(at - valid_.begin());
  }
  // The XM layout, from the format's definition: the header size is counted from offset 60,
  // the first pattern follows the header, its packed size is at +7 of its 9-byte header; an
  // instrument's name is at +4, its sample header size at +29; a sample header's name at +18.
  size_t FirstPattern() const { return 60 + Le32(60); }
  size_t InstrumentStart() const { return Find("INSTRUMENT-ONE") - 4; }
  size_t SampleHeaderStart() const { return Find("SAMPLE-ONE") - 18; }
  uint32_t Le32(size_t at) const {
    return valid_[at] | valid_[at + 1] << 8 | valid_[at + 2] << 16 | static_cast<uint32_t>(valid_[at + 3]) << 24;
  }

  int32_t Load(const std::vector<uint8_t>& bytes, const char* name) {
    const std::string path = WriteTempFile(name, bytes);
    SoundError = kSoundOk;
    SoundModule* module = LoadMusicModule(path.c_str());
    std::remove(path.c_str());
    EXPECT_EQ(module == nullptr, SoundError != kSoundOk);
    FreeMusicModule(module);
    return SoundError;
  }

  std::vector<uint8_t> valid_;
};

TEST_F(XmCheckTest, ValidFixtureLoads) {
  EXPECT_EQ(CheckXmBytes(valid_.data(), valid_.size()), kSoundOk);
  EXPECT_EQ(Load(valid_, "valid.xm"), kSoundOk);
}

TEST_F(XmCheckTest, MissingOrUnreadableFiles) {
  SoundError = kSoundOk;
  EXPECT_EQ(LoadMusicModule((testing::TempDir() + "no-such-file.xm").c_str()), nullptr);
  EXPECT_EQ(SoundError, kSoundFileMissing);
  SoundError = kSoundOk;
  EXPECT_EQ(LoadMusicModule(testing::TempDir().c_str()), nullptr);  // a directory
  EXPECT_EQ(SoundError, kSoundFileMissing);
}

// Every cut of the file is refused, with the reason its length gives: shorter than the
// signature or not starting with it, not XM; the signature but no version yet, or any later
// cut (the file ends in sample data, so every byte is needed), truncated.
TEST_F(XmCheckTest, EveryShorterCutIsRefused) {
  for (size_t length = 0; length < valid_.size(); ++length) {
    const int32_t expected = length < 17 ? kSoundNotXm : kSoundTruncated;
    ASSERT_EQ(CheckXmBytes(valid_.data(), length), expected) << "cut at " << length;
  }
}

TEST_F(XmCheckTest, NamedCutsThroughTheLoader) {
  const uint32_t packed = valid_[FirstPattern() + 7] | valid_[FirstPattern() + 8] << 8;
  ASSERT_GE(packed, 2u);
  struct Cut {
    const char* where;
    size_t length;
  };
  const Cut cuts[] = {
      {"in the header", 70},
      {"in a pattern header", FirstPattern() + 5},
      {"in a pattern's data", FirstPattern() + 9 + packed / 2},
      {"in an instrument header", InstrumentStart() + 100},
      {"in a sample header", SampleHeaderStart() + 20},
      {"in sample data", valid_.size() - 3},
  };
  for (const Cut& cut : cuts) {
    const std::vector<uint8_t> bytes(valid_.begin(), valid_.begin() + static_cast<long>(cut.length));
    EXPECT_EQ(Load(bytes, "cut.xm"), kSoundTruncated) << cut.where;
  }
}

TEST_F(XmCheckTest, AlteredFiles) {
  struct Patch {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
    int32_t expected;
  };
  const size_t instrument = InstrumentStart();
  const size_t sample = SampleHeaderStart();
  const std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0xFF};
  const Patch patches[] = {
      {"signature", 0, {'e'}, kSoundNotXm},
      {"version 0103h", 58, {0x03, 0x01}, kSoundXmTooOld},
      {"version 0000h", 58, {0x00, 0x00}, kSoundXmTooOld},
      {"version 0105h", 58, {0x05, 0x01}, kSoundOk},
      {"header size past the end", 60, huge, kSoundTruncated},
      {"pattern count too large", 70, {0x00, 0x01}, kSoundTruncated},
      {"instrument count too large", 72, {0xFF, 0xFF}, kSoundTruncated},
      {"pattern header length past the end", FirstPattern(), huge, kSoundTruncated},
      {"packed size too large", FirstPattern() + 7, {0xFF, 0xFF}, kSoundTruncated},
      {"instrument header size past the end", instrument, huge, kSoundTruncated},
      {"sample count too large", instrument + 27, {0x40, 0x00}, kSoundTruncated},
      {"sample header size past the end", instrument + 29, huge, kSoundTruncated},
      {"sample length past the end", sample, huge, kSoundTruncated},
      {"sample length one too long", sample, {0x81}, kSoundTruncated},  // the tone is 128 bytes
  };
  for (const Patch& patch : patches) {
    std::vector<uint8_t> bytes = valid_;
    std::copy(patch.bytes.begin(), patch.bytes.end(), bytes.begin() + static_cast<long>(patch.at));
    EXPECT_EQ(CheckXmBytes(bytes.data(), bytes.size()), patch.expected) << patch.what;
  }
}

TEST_F(XmCheckTest, SampleLengthFieldIsWhatTheCheckWalks) {
  // The tone is 64 samples of 16 bits; the field must say so for the patch above to mean
  // "one byte too long".
  EXPECT_EQ(Le32(SampleHeaderStart()), 128u);
  EXPECT_EQ(Le32(InstrumentStart() + 29), 40u);
}

TEST_F(XmCheckTest, PlayerRejectionIsReported) {
  // A well-formed file in every size the check walks, which the player still refuses: no
  // channels at all.
  std::vector<uint8_t> bytes = valid_;
  bytes[68] = 0;
  bytes[69] = 0;
  ASSERT_EQ(CheckXmBytes(bytes.data(), bytes.size()), kSoundOk);
  EXPECT_EQ(Load(bytes, "nochannels.xm"), kSoundModuleRejected);
}

TEST_F(XmCheckTest, ErrorTextsNameTheFile) {
  struct Text {
    std::vector<uint8_t> bytes;
    std::string expected;
  };
  std::vector<uint8_t> old = valid_;
  old[58] = 0x03;
  const Text texts[] = {
      {{'n', 'o', 'p', 'e'}, "tovranic.xm is not an XM module"},
      {old, "tovranic.xm is an XM module older than version 0104h"},
      {std::vector<uint8_t>(valid_.begin(), valid_.end() - 1), "tovranic.xm is truncated"},
  };
  for (const Text& text : texts) {
    const std::string path = WriteTempFile("tovranic.xm", text.bytes);
    SoundError = kSoundOk;
    EXPECT_EQ(LoadMusicModule(path.c_str()), nullptr);
    std::remove(path.c_str());
    testing::internal::CaptureStdout();
    PrintSoundError(SoundError);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("sound system: ", 0), 0u) << printed;
    EXPECT_NE(printed.find(text.expected), std::string::npos) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  }
}

TEST_F(XmCheckTest, EveryCodeHasOneLine) {
  for (int32_t code = kSoundFileMissing; code <= kSoundOutOfMemory; ++code) {
    testing::internal::CaptureStdout();
    PrintSoundError(code);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("sound system: ", 0), 0u) << code;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << code;
  }
  testing::internal::CaptureStdout();
  PrintSoundError(kSoundOk);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Damaged files of every kind (bytes overwritten with random or extreme values, cut anywhere)
// never crash the check or the player behind it (the sanitizer builds watch the reads); each
// gives one of the loader's codes, and only a checked file reaches the player.
TEST_F(XmCheckTest, DamagedFilesAreHandled) {
  std::mt19937 random(98);  // fixed: the same cases every run
  const uint8_t extremes[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
  for (int i = 0; i < 300; ++i) {
    std::vector<uint8_t> bytes = valid_;
    const int damage = 1 + static_cast<int>(random() % 6);
    for (int d = 0; d < damage; ++d) {
      const size_t at = random() % bytes.size();
      bytes[at] = (random() & 1) != 0 ? static_cast<uint8_t>(random()) : extremes[random() % 6];
    }
    if (random() % 4 == 0) bytes.resize(random() % bytes.size());
    const int32_t checked = CheckXmBytes(bytes.data(), bytes.size());
    ASSERT_TRUE(checked == kSoundOk || checked == kSoundNotXm || checked == kSoundXmTooOld ||
                checked == kSoundTruncated)
        << checked;
    const int32_t loaded = Load(bytes, "damaged.xm");
    if (checked != kSoundOk) {
      EXPECT_EQ(loaded, checked);
    } else {
      EXPECT_TRUE(loaded == kSoundOk || loaded == kSoundModuleRejected) << loaded;
    }
  }
}

}  // namespace
