// The main routine: start-up in a fixed order, the timeline of six loops synchronised to the
// music, and shutdown in a fixed order ending with the closing text.
#include "driver/demo.h"

#include <cstring>
#include <string>
#include <utility>

#include "host/host.h"
#include "host/showfiles.h"
#include "keyboard/keyboard.h"
#include "machine/console.h"
#include "machine/mouse.h"
#include "machine/videocard.h"
#include "resources/pack.h"
#include "scenes/cues.h"
#include "scenes/scenes.h"
#include "show/show.h"
#include "video/compose.h"
#include "video/video.h"

namespace {

constexpr int kMusicAmplification = 200;
constexpr int kBrowserTextFirstRow = 5;

uint16_t MusicOrder() { return MusicPosition.order.load(std::memory_order_relaxed); }
// The row value widened to a signed 32-bit number, as the level formulas need it.
int32_t MusicRow() { return MusicPosition.row.load(std::memory_order_relaxed); }
bool EscapeDown() { return KeyState[kScanEscape] != 0; }

// The show's own closing words; a pack's closing item replaces them (resources/pack.h).
ClosingWords ShowClosingWords() {
  return {"ZEB '98", {"ZEB '98  --  11/13 april 1998", "please send back PREINVIT.TXT", "as soon as possible!"}};
}

// The words printed at the end: the show's own until the start-up reads the pack's.
ClosingWords Closing;

void CheckSound() {
  if (SoundError != 0) FatalSoundError();
}

// The heading, underlined with C4h as long as it is, a blank line, then the lines after it.
void PrintClosingText() {
  const std::string& heading = Closing.lines.front();
  ConsolePrint(heading + "\n");
  ConsolePrint(std::string(heading.size(), '\xC4') + "\n");
  ConsolePrint("\n");
  for (std::size_t i = 1; i < Closing.lines.size(); ++i) ConsolePrint(Closing.lines[i] + "\n");
}

[[noreturn]] void Shutdown() {
  TakeDownRunning(true);
  BiosSetVideoMode(3);
  PrintClosingText();
  EndProcess(0);
}

// The window closed, or SIGINT/SIGTERM: the normal shutdown, at once.
void EndFromOutside() { Shutdown(); }

void SetUpVideo() {
  LinearFrameBuffer = SetVideoMode(320, 200, 15);
  FallbackMode = LinearFrameBuffer == 0 ? 1 : 0;
  if (FallbackMode == 0) return;
  BiosSetVideoMode(3);
  ConsolePrint("320x200x15b mode not found. \n");
  ConsolePrint("running trough _ugly_ 3:3:2 emulation.\n");
  ConsolePrint("\npress a key to continue.\n ");
  HostWaitConsoleKey();
  SetFallbackDisplay();
}

// After the set-ups that read the pack's pictures (a missing or cut pack is theirs to report)
// and before the video mode, so that the window opens with the invitation's name.
void ReadClosingWords() {
  ClosingWords words;
  if (!LoadClosingWords(&words)) return;
  Closing = std::move(words);
  SetHostTitle(Closing.name.c_str());
}

void StartUp(int argc, char** argv) {
  InitSoundSystem(0);
  if (argc > 1 && std::strcmp(argv[1], "/c") == 0) {
    ConfigureSoundManually();
  } else {
    ConsolePrint("\n start with parameter /c for manual sound configuration.\n");
    ConfigureSoundAutomatically();
  }
  CheckSound();
  MusicModule = LoadMusicModule(ShowFilePath(kMusicFileName).c_str());
  CheckSound();
  SetAmplification(kMusicAmplification);
  BuildParticleCloud();
  BuildFadeTable();
  CarveTexturePool();
  MouseStatus = MouseReset();
  SetUpTitle();
  SetUpParticleRing();
  SetUpBrowser();
  ReadClosingWords();
  SetUpVideo();
  StartKeyboardHandler();
  StartShowMusic();
  CheckSound();
  StartFrameClock();
}

// Loops 1 to 4 return false when Escape skips straight to the browser.
bool RunTitle() {
  SceneStartTick = 0;
  for (;;) {
    if (TitleOverBeforePass(MusicOrder())) return true;
    BeginPass();
    DrawTitleFrame();
    if (EscapeDown()) return false;
    if (TitleOverAfterPass(MusicOrder(), MusicRow())) return true;
  }
}

bool RunParticleRing() {
  SceneStartTick = 0;
  for (;;) {
    if (RingOverBeforePass(MusicOrder())) return true;
    BeginPass();
    if (SceneStartTick == 0) SceneStartTick = TickCount.load();
    DrawParticleRingFrame();
    if (EscapeDown()) return false;
    if (RingOverAfterPass(MusicOrder(), MusicRow())) return true;
  }
}

void CopyBrowserBackground() { std::memcpy(FrameBuffer, BrowserBackground, kFrameBytes); }

// The browser's panel fades in over its background in step with the rows of order 6.
bool RunPanelFadeIn() {
  CopyBrowserBackground();
  PresentFrame();
  for (;;) {
    if (PanelOverBeforePass(MusicOrder())) return true;
    BeginPass();
    CopyBrowserBackground();
    const int32_t level = PanelFadeLevel(MusicRow());
    AddImage(BrowserPanel, 180, 200, 180, 0, 0, level);
    PresentFrame();
    if (EscapeDown()) return false;
    if (FadeInDone(level)) return true;
  }
}

// Then the text window at the row the browser starts with.
bool RunTextFadeIn() {
  for (;;) {
    if (TextOverBeforePass(MusicOrder())) return true;
    BeginPass();
    CopyBrowserBackground();
    AddImage(BrowserPanel, 180, 200, 180, 0, 0, 31);
    const int32_t level = TextFadeLevel(MusicRow());
    AddImage(BrowserText + kBrowserTextFirstRow * 200, 200, 200, 200, 110, 0, level);
    PresentFrame();
    if (EscapeDown()) return false;
    if (FadeInDone(level)) return true;
  }
}

// The closing scene fades in over 32 frames; once the end is asked for, picture and music fade
// out together over 31 frames (volume 124 down to 4; the music is stopped, never set to 0).
void RunClosing() {
  EndRequest = 0;
  SetUpClosing();
  FadeInLevel = 0;
  SceneStartTick = TickCount.load();
  FadeOutLevel = kFadeOutFirstLevel;
  for (;;) {
    BeginPass();
    DrawClosingFrame();
    if (EscapeDown()) EndRequest = 1;
    if (FadeInLevel != 32) {
      FadeFrame(FadeInLevel);
      FadeInLevel = FadeInLevel + 1;
    }
    if (EndRequest != 0) {
      SetMusicVolume(FadeOutLevel * 4);
      FadeOutLevel = FadeOutLevel - 1;
      FadeFrame(FadeOutLevel);
    }
    PresentFrame();
    if (FadeOutLevel == 0) return;
  }
}

void RunTimeline() {
  if (RunTitle() && RunParticleRing() && RunPanelFadeIn()) RunTextFadeIn();
  // After the show: a key still held at the skip must be pressed anew to count.
  std::memset(KeyState, 0, sizeof KeyState);
  RunBrowser();
  RunClosing();
}

}  // namespace

// Every pass of every loop begins here: the host's input reaches the keyboard handler, then the
// BIOS buffer is emptied of what the previous handler stored.
void BeginPass() {
  PumpHostEvents();
  FlushBiosKeyboardBuffer();
}

void RunBrowser() {
  EndRequest = 0;
  FadeOutLevel = kFadeOutFirstLevel;
  SceneStartTick = 0;
  for (;;) {
    BeginPass();
    DrawBrowserFrame();
    if (EscapeDown()) EndRequest = 1;
    if (EndRequest != 0) {
      FadeOutLevel = FadeOutLevel - 1;
      FadeFrame(FadeOutLevel);
    }
    PresentFrame();
    if (FadeOutLevel == 0) return;
  }
}

void ZebMain(int argc, char** argv) {
  Closing = ShowClosingWords();
  HostStartup();
  SetExternalEndHandler(EndFromOutside);
  StartUp(argc, argv);
  RunTimeline();
  Shutdown();
}
