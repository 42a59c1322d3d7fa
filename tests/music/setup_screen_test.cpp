// The manual set-up screen, driven through a pseudo-terminal: the child process runs
// ConfigureSoundManually on the terminal, the test types the keys and reads what was chosen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "music/music_fixtures.h"
#include "music/pty_runner.h"
#include "music/sound.h"
#include "music/virtual/sound_virtual.h"

namespace {

using namespace music_test;

// In the child: configure by hand, then play a little; report the error, whether the audio
// was silent, and the row reached (-1 for both when the set-up failed).
void ConfigureAndReport(int fd) {
  InitSoundSystem(0);
  ConfigureSoundManually();
  const int error = SoundError;
  int silent = -1, row = -1;
  if (error == kSoundOk) {
    VirtualKeepAudio(true);
    StartMusic(LoadFixture(PositionModule(), "setup.xm"));
    VirtualAdvanceTime(4 * kFramesPerRow + 100);
    const std::vector<int16_t>& audio = VirtualRenderedAudio();
    silent = std::all_of(audio.begin(), audio.end(), [](int16_t s) { return s == 0; }) ? 1 : 0;
    row = MusicPosition.row.load();
  }
  const std::string line = std::to_string(error) + " " + std::to_string(silent) + " " + std::to_string(row);
  if (write(fd, line.data(), line.size()) < 0) _exit(2);
  _exit(0);
}

class SetupScreenTest : public testing::Test {
 protected:
  void SetUp() override { ResetSoundSystem(); }
  void TearDown() override { ResetSoundSystem(); }
};

TEST_F(SetupScreenTest, KeysAndOutcomes) {
  struct Case {
    const char* what;
    std::string keys;
    std::string expected;  // error, silent, row
  };
  // Four rows and a bit played: row index 4, row value 5.
  const Case cases[] = {
      {"Enter accepts the defaults (virtual output)", "\r", "0 0 5"},
      {"Escape cancels", "\x1b", "6 -1 -1"},
      {"right picks \"no sound\"", kKeyRight + "\r", "0 1 5"},
      {"left wraps round to \"no sound\"", kKeyLeft + "\r", "0 1 5"},
      {"right twice comes back to the virtual output", kKeyRight + kKeyRight + "\r", "0 0 5"},
      {"down, change, up, change", kKeyDown + kKeyLeft + kKeyUp + kKeyRight + "\r", "0 1 5"},
      {"up wraps to the last line", kKeyUp + kKeyRight + "\r", "0 0 5"},
      {"a change, then Escape, keeps nothing", kKeyRight + "\x1b", "6 -1 -1"},
  };
  for (const Case& c : cases) EXPECT_EQ(RunOnTerminal(ConfigureAndReport, c.keys), c.expected) << c.what;
}

TEST_F(SetupScreenTest, NoTerminalFails) {
  EXPECT_EQ(RunWithoutTerminal(ConfigureAndReport), "7 -1 -1");
}

TEST_F(SetupScreenTest, NeedsInitialisation) {
  ConfigureSoundManually();
  EXPECT_EQ(SoundError, kSoundNotReady);
}

}  // namespace
