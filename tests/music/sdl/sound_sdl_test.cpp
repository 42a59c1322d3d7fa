// The SDL backend's threads: the timer thread and the outputs (SDL's dummy audio driver, and the
// silent output when no driver can be opened). Nothing here measures time: each wait is for a
// condition, with a generous limit so a broken build fails instead of hanging.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

#include "music/music_fixtures.h"
#include "music/pty_runner.h"
#include "music/sdl/sound_sdl_internal.h"
#include "music/sound.h"

namespace {

template <typename Condition>
bool WaitFor(Condition condition) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::atomic<int> Calls{0};
std::atomic<bool> Inside{false};
std::atomic<bool> SeenOutside{false};
void Count() { ++Calls; }
void SlowCount() {
  Inside = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ++Calls;
  Inside = false;
}
void Spare1() {}
void Spare2() {}
void Spare3() {}

class SoundSdlTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ResetSoundSystem();
    Calls = 0;
    Inside = false;
    InitSoundSystem(0);
  }
  void TearDown() override { ResetSoundSystem(); }

  static void PlayUntilRow(int row) {
    SoundModule* module = music_test::LoadFixture(music_test::PositionModule(), "sdl.xm");
    ASSERT_NE(module, nullptr);
    StartMusic(module);
    ASSERT_EQ(SoundError, kSoundOk);
    // The volume crosses to the output thread while it renders.
    int volume = 128;
    EXPECT_TRUE(WaitFor([&] {
      SetMusicVolume(volume = volume == 128 ? 100 : 128);
      return MusicPosition.order.load() > 0 || MusicPosition.row.load() >= row;
    })) << "the music position never advanced";
    StopMusic();
    FreeMusicModule(module);
  }
};

TEST_F(SoundSdlTest, TimerRunsUntilRemoved) {
  AddTimerCallback(Count, 17045);
  ASSERT_EQ(SoundError, kSoundOk);
  ASSERT_TRUE(WaitFor([] { return Calls.load() >= 3; }));
  RemoveTimerCallback(Count);
  const int stopped = Calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // 7 periods
  EXPECT_EQ(Calls.load(), stopped);
}

// RemoveTimerCallback caught while the callback runs returns only after it has finished.
TEST_F(SoundSdlTest, RemoveWaitsForTheRunningCallback) {
  AddTimerCallback(SlowCount, 1193);  // every millisecond; each call takes 20
  ASSERT_TRUE(WaitFor([] { return Inside.load(); }));
  RemoveTimerCallback(SlowCount);
  EXPECT_FALSE(Inside.load());
  const int stopped = Calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(Calls.load(), stopped);
  EXPECT_FALSE(Inside.load());
}

TEST_F(SoundSdlTest, AtMostFourTimers) {
  AddTimerCallback(Spare1, 17045);
  AddTimerCallback(Spare2, 17045);
  AddTimerCallback(Spare3, 17045);
  AddTimerCallback(Count, 1193);
  EXPECT_EQ(SoundError, kSoundOk);
  AddTimerCallback(Spare1, 1193);
  EXPECT_EQ(SoundError, kSoundTooManyTimers);
  ASSERT_TRUE(WaitFor([] { return Calls.load() >= 3; }));
}

TEST_F(SoundSdlTest, DeviceOutputAdvancesThePosition) {
  ConfigureSoundAutomatically();
  ASSERT_EQ(SoundError, kSoundOk);
  ASSERT_EQ(CurrentSdlOutput(), SdlOutputKind::kDevice);
  AddTimerCallback(Count, 17045);  // both threads at once
  PlayUntilRow(3);
  EXPECT_GT(Calls.load(), 0);
}

TEST_F(SoundSdlTest, SilentOutputWhenNoDeviceOpens) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ConfigureSoundAutomatically();
  ASSERT_EQ(SoundError, kSoundOk);
  ASSERT_EQ(CurrentSdlOutput(), SdlOutputKind::kSilent);
  PlayUntilRow(3);
}

TEST_F(SoundSdlTest, StartNeedsAnOutput) {
  SoundModule* module = music_test::LoadFixture(music_test::PositionModule(), "sdl.xm");
  StartMusic(module);
  EXPECT_EQ(SoundError, kSoundNotReady);
}

// Everything running, then reset: the threads end and a second round works the same.
TEST_F(SoundSdlTest, ResetWhilePlaying) {
  for (int round = 0; round < 2; ++round) {
    InitSoundSystem(0);
    ConfigureSoundAutomatically();
    StartMusic(music_test::LoadFixture(music_test::PositionModule(), "sdl.xm"));
    ASSERT_EQ(SoundError, kSoundOk);
    AddTimerCallback(Count, 1193);
    ASSERT_TRUE(WaitFor([] { return MusicPosition.row.load() >= 2; }));
    ResetSoundSystem();
    EXPECT_EQ(MusicPosition.row.load(), 0);
    const int stopped = Calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Calls.load(), stopped);
  }
}

// The position reaches MusicPosition only when its time has come, and only from the current
// run: a record stamped an hour ahead is held back, one of an earlier session is dropped.
TEST_F(SoundSdlTest, PositionRecordsArePublishedWhenHeard) {
  EnsureSoundService();
  const uint32_t session = BeginPositionSession(true);
  const int64_t now = SteadyNowNs();
  const int64_t hour = 3600LL * 1000000000LL;
  ASSERT_TRUE(PushPositionRecord({now - 1000, session - 1, 9, 9}));
  ASSERT_TRUE(PushPositionRecord({now - 500, session, 2, 3}));
  ASSERT_TRUE(PushPositionRecord({now + hour, session, 4, 5}));
  ASSERT_TRUE(PushPositionRecord({now - 100, session, 6, 7}));  // behind the held one: waits too
  ASSERT_TRUE(WaitFor([] { return MusicPosition.order.load() == 2 && MusicPosition.row.load() == 3; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // ten polls of the service
  EXPECT_EQ(MusicPosition.order.load(), 2);
  EXPECT_EQ(MusicPosition.row.load(), 3);
  // A new session drops what is left and starts at 0, 0.
  const uint32_t next = BeginPositionSession(true);
  EXPECT_EQ(MusicPosition.row.load(), 0);
  ASSERT_TRUE(PushPositionRecord({SteadyNowNs(), next, 1, 1}));
  ASSERT_TRUE(WaitFor([] { return MusicPosition.order.load() == 1 && MusicPosition.row.load() == 1; }));
}

TEST_F(SoundSdlTest, FullRingDropsNewRecords) {
  // No service thread consumes here.
  for (size_t i = 0; i < kPositionRingSize; ++i) ASSERT_TRUE(PushPositionRecord({0, 0, 0, 0}));
  EXPECT_FALSE(PushPositionRecord({0, 0, 0, 0}));
}

// The SDL set-up screen in a pseudo-terminal, on the dummy driver: what was chosen is opened.
void ConfigureSdlAndReport(int fd) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  InitSoundSystem(0);
  ConfigureSoundManually();
  const OutputFormat format = CurrentSdlFormat();
  const std::string line = std::to_string(SoundError) + " " + std::to_string(static_cast<int>(CurrentSdlOutput())) +
                           " " + std::to_string(format.rate) + " " + std::to_string(format.channels) + " " +
                           std::to_string(format.interpolationTaps);
  ResetSoundSystem();
  if (write(fd, line.data(), line.size()) < 0) _exit(2);
  _exit(0);
}

TEST_F(SoundSdlTest, SetupScreenOpensTheChoice) {
  using namespace music_test;
  ResetSoundSystem();  // the child starts from nothing
  const std::string device = std::to_string(static_cast<int>(SdlOutputKind::kDevice));
  const std::string silent = std::to_string(static_cast<int>(SdlOutputKind::kSilent));
  struct Case {
    const char* what;
    std::string keys;
    std::string expected;  // error, output, rate, channels, taps
  };
  const Case cases[] = {
      {"Enter: the default device, 48000 Hz stereo, 8 taps", "\r", "0 " + device + " 48000 2 8"},
      {"left on the device line: no sound", kKeyLeft + "\r", "0 " + silent + " 48000 2 8"},
      {"rate one down, mono, 2 taps", kKeyDown + kKeyLeft + kKeyDown + kKeyRight + kKeyDown + kKeyRight + kKeyRight + "\r",
       "0 " + device + " 44100 1 2"},
      {"Escape", "\x1b", "6 0 48000 2 8"},
  };
  for (const Case& c : cases) EXPECT_EQ(RunOnTerminal(ConfigureSdlAndReport, c.keys), c.expected) << c.what;
}

}  // namespace
