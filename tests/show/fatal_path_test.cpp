// The one way down: a fatal error takes down exactly what was started through the show's state
// (the frame clock, the music, the keyboard handler, in that order), keeps the module loaded,
// switches to text mode, prints its message and ends with status 1; the shutdown's take-down
// frees the module as well.
#include <gtest/gtest.h>

#include <string>

#include "host/virtual/host_virtual.h"
#include "keyboard/keyboard.h"
#include "machine/interrupts.h"
#include "machine/videocard.h"
#include "music/music_fixtures.h"
#include "music/sound.h"
#include "music/sound_internal.h"
#include "music/virtual/sound_virtual.h"
#include "show/show.h"
#include "support/reset_process.h"
#include "support/taken_down.h"

namespace {

// How far start-up got before the failure.
enum class Started { Nothing, Keyboard, Music, FrameClock };

class FatalPath : public testing::Test {
 protected:
  void SetUp() override { showtest::ResetProcessState(); }
  void TearDown() override { showtest::ResetProcessState(); }

  // Start-up's order up to `upTo`, in a graphics mode, with a module loaded.
  static void StartUpTo(Started upTo) {
    InitSoundSystem(0);
    ConfigureSoundAutomatically();
    MusicModule = music_test::LoadFixture(music_test::PositionModule(), "fatal.xm");
    BiosSetVideoMode(0x13);
    if (upTo >= Started::Keyboard) StartKeyboardHandler();
    if (upTo >= Started::Music) StartShowMusic();
    if (upTo >= Started::FrameClock) StartFrameClock();
    VirtualAdvanceTime(48000);
  }

  // Runs `down` (which must end the process) and returns its status and output.
  template <typename Down>
  static std::pair<int, std::string> EndOf(Down down) {
    testing::internal::CaptureStdout();
    int status = -1;
    try {
      down();
    } catch (const ProcessEnd& end) {
      status = end.status;
    }
    return {status, testing::internal::GetCapturedStdout()};
  }
};

TEST_F(FatalPath, TakesDownWhatRunsWhereverStartUpHadGot) {
  for (const Started upTo : {Started::Nothing, Started::Keyboard, Started::Music, Started::FrameClock}) {
    SCOPED_TRACE(static_cast<int>(upTo));
    showtest::ResetProcessState();
    StartUpTo(upTo);
    // What runs before the failure: the show's handler on vector 9, the module playing, the
    // clock at one second.
    EXPECT_EQ(GetInterruptVector(kKeyboardVector) != &BiosKeyboardHandler, upTo >= Started::Keyboard);
    EXPECT_EQ(CurrentModule != nullptr, upTo >= Started::Music);
    EXPECT_EQ(TickCount.load(), upTo >= Started::FrameClock ? 70 : 0);
    SoundModule* const module = MusicModule;

    const auto [status, out] = EndOf([] { FatalError("fichier pelsark. non trouve"); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "fichier pelsark. non trouve");
    EXPECT_EQ(CurrentScreen().kind, ScreenKind::Text);
    showtest::ExpectNothingRuns();
    EXPECT_EQ(MusicModule, module);  // a fatal error does not free the module
  }
}

TEST_F(FatalPath, SoundFailurePrintsTheSoundSystemsTextForTheCodeItFound) {
  StartUpTo(Started::Music);
  SoundError = kSoundFileMissing;
  testing::internal::CaptureStdout();
  PrintSoundError(kSoundFileMissing);
  const std::string expected = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(expected.empty());

  const auto [status, out] = EndOf([] { FatalSoundError(); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(CurrentScreen().kind, ScreenKind::Text);
  showtest::ExpectNothingRuns();
}

TEST_F(FatalPath, ShutdownsTakeDownAlsoFreesTheModule) {
  StartUpTo(Started::FrameClock);
  TakeDownRunning(true);
  EXPECT_EQ(MusicModule, nullptr);
  showtest::ExpectNothingRuns();
}

}  // namespace
