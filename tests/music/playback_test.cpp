// Music through the virtual output: the position as rendered, the repeat, the gain ramp and its
// clamping, and that the same calls give the same audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "music/music_fixtures.h"
#include "music/sound.h"
#include "music/sound_internal.h"
#include "music/virtual/sound_virtual.h"

namespace {

using music_test::kFixtureRows;
using music_test::kFramesPerRow;
using music_test::LoadFixture;

class PlaybackTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetSoundSystem();
    InitSoundSystem(0);
    ConfigureSoundAutomatically();
    ASSERT_EQ(SoundError, kSoundOk);
  }
  void TearDown() override { ResetSoundSystem(); }

  static std::pair<int, int> Position() { return {MusicPosition.order.load(), MusicPosition.row.load()}; }
  // The left channel of the kept audio from frame `from` on.
  static std::vector<int> Left(size_t from, size_t count) {
    const std::vector<int16_t>& audio = VirtualRenderedAudio();
    std::vector<int> left;
    for (size_t f = from; f < from + count && 2 * f < audio.size(); ++f) left.push_back(audio[2 * f]);
    return left;
  }
};

TEST_F(PlaybackTest, PositionIsZeroUntilTheFirstRowStarts) {
  EXPECT_EQ(Position(), std::make_pair(0, 0));
  SoundModule* module = LoadFixture(music_test::PositionModule(), "position.xm");
  VirtualAdvanceTime(1000);  // time passes, nothing plays
  EXPECT_EQ(Position(), std::make_pair(0, 0));
  StartMusic(module);
  ASSERT_EQ(SoundError, kSoundOk);
  EXPECT_EQ(Position(), std::make_pair(0, 0));
  VirtualAdvanceTime(1);
  EXPECT_EQ(Position(), std::make_pair(0, 1));
}

// Half-way through row r (counting every row played from the start) the position names that
// row's order and its row + 1; after the last order play goes on at the restart position 1.
TEST_F(PlaybackTest, PositionFollowsTheRowsAndRepeats) {
  SoundModule* module = LoadFixture(music_test::PositionModule(), "position.xm");
  StartMusic(module);
  const int orders = 3, restart = 1;
  int played = 0;
  for (int r : {0, 1, 5, 15, 16, 31, 40, 47, 48, 63, 64, 79, 80, 100}) {
    const uint64_t target = static_cast<uint64_t>(r) * kFramesPerRow + kFramesPerRow / 2;
    VirtualAdvanceTime(static_cast<uint32_t>(target - VirtualTimeFrames()));
    played = r;
    int pattern = played / kFixtureRows;  // patterns played in order, then repeating from 1
    if (pattern >= orders) pattern = restart + (pattern - orders) % (orders - restart);
    EXPECT_EQ(Position(), std::make_pair(pattern, played % kFixtureRows + 1)) << "row " << r;
  }
}

TEST_F(PlaybackTest, StartAgainBeginsAtTheStart) {
  SoundModule* module = LoadFixture(music_test::PositionModule(), "position.xm");
  VirtualKeepAudio(true);
  StartMusic(module);
  VirtualAdvanceTime(20 * kFramesPerRow + kFramesPerRow / 2);
  const std::vector<int16_t> first(VirtualRenderedAudio());
  StopMusic();
  StartMusic(module);
  EXPECT_EQ(Position(), std::make_pair(0, 0));
  VirtualAdvanceTime(20 * kFramesPerRow + kFramesPerRow / 2);
  EXPECT_EQ(Position(), std::make_pair(1, 5));
  const std::vector<int16_t>& all = VirtualRenderedAudio();
  ASSERT_EQ(all.size(), 2 * first.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), all.begin() + static_cast<long>(first.size())));
}

TEST_F(PlaybackTest, SameCallsGiveTheSameAudio) {
  auto run = [] {
    ResetSoundSystem();
    InitSoundSystem(0);
    ConfigureSoundAutomatically();
    VirtualKeepAudio(true);
    StartMusic(LoadFixture(music_test::PositionModule(), "position.xm"));
    VirtualAdvanceTime(3000);
    SetMusicVolume(40);
    VirtualAdvanceTime(7777);
    return VirtualRenderedAudio();
  };
  const std::vector<int16_t> a = run();
  const std::vector<int16_t> b = run();
  ASSERT_EQ(a.size(), 2u * 10777);
  EXPECT_EQ(a, b);
  EXPECT_NE(std::count(a.begin(), a.end(), int16_t{0}), static_cast<long>(a.size()));  // not silence
}

TEST_F(PlaybackTest, NoMusicGivesSilenceAndStillAdvances) {
  VirtualKeepAudio(true);
  VirtualAdvanceTime(300);
  EXPECT_EQ(VirtualTimeFrames(), 300u);
  const std::vector<int16_t>& audio = VirtualRenderedAudio();
  ASSERT_EQ(audio.size(), 600u);
  EXPECT_TRUE(std::all_of(audio.begin(), audio.end(), [](int16_t s) { return s == 0; }));
}

// The constant fixture's output is its level times the gain; a volume change must glide over
// 5 ms (240 frames), each frame's step at most 1/240 of the full distance (plus rounding), and
// end at the new level exactly.
TEST_F(PlaybackTest, VolumeChangesGlide) {
  constexpr int kRampFrames = kVirtualSampleRate * 5 / 1000;
  SoundModule* module = LoadFixture(music_test::ConstantModule(12000), "constant.xm");
  VirtualKeepAudio(true);
  StartMusic(module);
  VirtualAdvanceTime(4800);
  const std::vector<int> steady = Left(4000, 800);
  ASSERT_FALSE(steady.empty());
  const int level = steady.front();
  ASSERT_GT(std::abs(level), 2000) << "the fixture should give a strong constant";
  ASSERT_TRUE(std::all_of(steady.begin(), steady.end(), [&](int s) { return s == level; }));

  struct Change {
    int32_t volume;
    int expectedLevel;  // level x volume / 128, within rounding
  };
  const Change changes[] = {{0, 0}, {128, level}, {64, level / 2}, {200, level}, {-5, 0}};
  int previous = level;
  for (const Change& change : changes) {
    const size_t from = VirtualTimeFrames();
    SetMusicVolume(change.volume);
    VirtualAdvanceTime(2 * kRampFrames);
    const std::vector<int> glide = Left(from, 2 * kRampFrames);
    const int distance = std::abs(change.expectedLevel - previous);
    int largest = 0;
    int last = previous;
    for (int s : glide) {
      largest = std::max(largest, std::abs(s - last));
      last = s;
    }
    EXPECT_LE(largest, distance / kRampFrames + 2) << "volume " << change.volume;
    EXPECT_NEAR(glide.back(), change.expectedLevel, 1) << "volume " << change.volume;
    // Not there before the glide's time is up.
    if (distance > 100) {
      EXPECT_GT(std::abs(glide[kRampFrames / 2] - change.expectedLevel), distance / 4);
    }
    previous = glide.back();
  }
}

// Amplification 400 doubles the output; what no longer fits 16 bits is clamped, never wrapped.
TEST_F(PlaybackTest, AmplificationScalesAndClamps) {
  auto render = [](int32_t amplification) {
    ResetSoundSystem();
    InitSoundSystem(0);
    ConfigureSoundAutomatically();
    VirtualKeepAudio(true);
    SoundModule* module = LoadFixture(music_test::LoudModule(), "loud.xm");
    SetAmplification(amplification);
    StartMusic(module);
    VirtualAdvanceTime(9600);
    return VirtualRenderedAudio();
  };
  const std::vector<int16_t> unity = render(200);
  const std::vector<int16_t> loud = render(400);
  const std::vector<int16_t> half = render(100);
  ASSERT_EQ(unity.size(), loud.size());
  ASSERT_EQ(unity.size(), half.size());
  size_t clamped = 0;
  // Half gain is loud but still fits; the others are 2 and 4 times it, within the rounding.
  for (size_t i = 0; i < unity.size(); ++i) {
    ASSERT_LT(std::abs(half[i]), 32767) << "sample " << i;
    ASSERT_LE(std::abs(unity[i] - std::clamp(2 * half[i], -32768, 32767)), 2) << "sample " << i;
    ASSERT_LE(std::abs(loud[i] - std::clamp(4 * half[i], -32768, 32767)), 4) << "sample " << i;
    if (loud[i] == 32767 || loud[i] == -32768) ++clamped;
  }
  EXPECT_GT(clamped, unity.size() / 10) << "the loud fixture should clip at amplification 400";
}

TEST(PlaybackConversion, FloatToSample16RoundsAndClamps) {
  struct Case {
    double in;
    int16_t out;
  };
  const Case cases[] = {
      {0.0, 0},           {1.0, 32767},        {-1.0, -32768},     {2.0, 32767},
      {-7.5, -32768},     {0.5, 16384},        {-0.5, -16384},     {1.0 / 32768, 1},
      {0.4 / 32768, 0},   {0.6 / 32768, 1},    {-0.6 / 32768, -1}, {1e300, 32767},
      {-1e300, -32768},   {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::infinity(), 32767},
      {-std::numeric_limits<double>::infinity(), -32768},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToSample16(c.in), c.out) << c.in;
}

// Every backend refuses alike: nothing starts before the system is initialised and an output
// configured, as in the live show.
TEST_F(PlaybackTest, OperationsNeedReadiness) {
  ResetSoundSystem();
  SoundModule* module = LoadFixture(music_test::PositionModule(), "position.xm");
  SoundError = kSoundOk;
  StartMusic(module);  // not initialised
  EXPECT_EQ(SoundError, kSoundNotReady);
  InitSoundSystem(0);
  SoundError = kSoundOk;
  StartMusic(nullptr);
  EXPECT_EQ(SoundError, kSoundNotReady);
  SoundError = kSoundOk;
  StartMusic(module);  // no output configured
  EXPECT_EQ(SoundError, kSoundNotReady);
  EXPECT_EQ(CurrentModule, nullptr);
  ConfigureSoundAutomatically();
  SoundError = kSoundOk;
  StartMusic(module);
  EXPECT_EQ(SoundError, kSoundOk);
  EXPECT_EQ(CurrentModule, module);
  FreeMusicModule(module);  // stops it first
  EXPECT_EQ(CurrentModule, nullptr);
  VirtualAdvanceTime(500);
  EXPECT_EQ(Position(), std::make_pair(0, 0));
  FreeMusicModule(module);  // freed already: ignored
}

// A new configuration closes the old output: the music stops (what follows is silence, the
// position stays where it was heard) and starts again only when asked, from its start.
TEST_F(PlaybackTest, ConfiguringAgainStopsTheMusic) {
  SoundModule* module = LoadFixture(music_test::PositionModule(), "position.xm");
  VirtualKeepAudio(true);
  StartMusic(module);
  VirtualAdvanceTime(3 * kFramesPerRow + kFramesPerRow / 2);
  ASSERT_EQ(Position(), std::make_pair(0, 4));
  ConfigureSoundAutomatically();
  EXPECT_EQ(SoundError, kSoundOk);
  EXPECT_EQ(CurrentModule, nullptr);
  VirtualForgetAudio();
  VirtualAdvanceTime(kFramesPerRow);
  EXPECT_EQ(Position(), std::make_pair(0, 4));
  const std::vector<int16_t>& audio = VirtualRenderedAudio();
  EXPECT_TRUE(std::all_of(audio.begin(), audio.end(), [](int16_t s) { return s == 0; }));
  StartMusic(module);
  VirtualAdvanceTime(kFramesPerRow / 2);
  EXPECT_EQ(Position(), std::make_pair(0, 1));
}

}  // namespace
