// The live host's pace and input, in real time on SDL's dummy video and audio drivers: the
// browser scrolls 280 rows a second with an arrow key held, its fade-out takes 31 slots of
// 1/70 s, and a key pressed and released between two passes moves it as one held pass does.
//
// Each test runs the browser in a child process under the live host (RunHost never returns:
// the show ends the process), which writes what it measured into a pipe for the test to check.
// These check a pace, so they allow for a loaded machine: a few percent, or one slot.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "driver/demo.h"
#include "keyboard/keyboard.h"
#include "platform/host.h"
#include "scenes/scenes.h"
#include "show/show.h"
#include "video/compose.h"
#include "video/video.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSlot = 1.0 / 70.0;

int ResultPipe = -1;
void (*ChildBody)() = nullptr;

void Report(const char* name, double value) {
  char line[96];
  const int n = std::snprintf(line, sizeof line, "%s=%.9g\n", name, value);
  if (n > 0 && write(ResultPipe, line, static_cast<size_t>(n)) != n) std::_Exit(3);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// What the show's start-up does for the browser, on the show's thread: the pack's pictures,
// the fade table, the 15-bit mode (the window opens) and the keyboard handler.
void StartBrowser() {
  BuildFadeTable();
  SetUpBrowser();
  LinearFrameBuffer = SetVideoMode(320, 200, 15);
  if (LinearFrameBuffer == 0) std::_Exit(4);
  InstallKeyboardHandler();
}

// A key as the window system sends it, through SDL's queue to the main thread.
void SendKey(SDL_Scancode code, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = code;
  if (SDL_PushEvent(&event) != 1) std::_Exit(5);
}

// Long enough for the main thread to have read SDL's queue (it does every few milliseconds).
void LetTheHostReadItsEvents() { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }

// One pass of the browser's loop as the timeline runs it.
void BrowserPass() {
  BeginPass();
  DrawBrowserFrame();
  PresentFrame();
}

void ShowThenReport(int, char**) {
  ChildBody();
  EndProcess(0);
}

// Runs `body` on the show's thread of a live host in a child process; returns what it reported.
std::map<std::string, double> RunLive(void (*body)()) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    ResultPipe = fds[1];
    ChildBody = body;
    char name[] = "zebinvit";
    char* argv[] = {name, nullptr};
    RunHost(ShowThenReport, 1, argv);
  }
  close(fds[1]);
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  std::map<std::string, double> values;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = std::stod(line.substr(eq + 1));
  }
  return values;
}

// Under TSan every memory access is checked and a pass takes several slots, and under ASan a
// pass of the fade can outlast its slot on a machine of two cores, so there the tests run the
// live host for the sanitizers' checks and the pace is measured by the plain build only.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kPaceMeasurable = false;
#else
constexpr bool kPaceMeasurable = true;
#endif
#define SKIP_IF_PACE_NOT_MEASURABLE()                                                          \
  if (!kPaceMeasurable) GTEST_SKIP() << "passes are too slow under a sanitizer to keep the pace; " \
                                        "the host ran for the sanitizer's checks only"

// Down held: from the first pass that moved, two seconds of passes.
void HoldDown() {
  StartBrowser();
  BrowserPass();
  const int32_t before = ScrollPosition;
  SendKey(SDL_SCANCODE_DOWN, true);
  while (ScrollPosition == before) BrowserPass();
  const int32_t first = ScrollPosition;
  const Clock::time_point start = Clock::now();
  while (Clock::now() - start < std::chrono::seconds(2)) BrowserPass();
  Report("rows", ScrollPosition - first);
  Report("seconds", Seconds(Clock::now() - start));
}

TEST(LivePace, HeldArrowScrollsTwoHundredEightyRowsASecond) {
  auto values = RunLive(HoldDown);
  ASSERT_TRUE(values.count("rows") && values.count("seconds"));
  SKIP_IF_PACE_NOT_MEASURABLE();
  const double rate = values["rows"] / values["seconds"];
  EXPECT_NEAR(rate, 280.0, 280.0 * 0.05) << values["rows"] << " rows in " << values["seconds"] << " s";
}

// Escape already waiting when the browser's loop starts: 31 passes of fading, one slot each.
// Two presents first, so the clock is at the start of a slot when the loop starts, and one
// after, for the slot in which level 0 is shown. A sleep never ends early, so a loaded machine
// can only make a run longer: the shortest of five is the pace.
void FadeOut() {
  StartBrowser();
  BrowserPass();
  SendKey(SDL_SCANCODE_ESCAPE, true);  // held through all five runs
  LetTheHostReadItsEvents();
  double shortest = 1e9;
  for (int run = 0; run < 5; ++run) {
    PresentFrame();
    PresentFrame();
    const Clock::time_point start = Clock::now();
    RunBrowser();
    PresentFrame();
    const double seconds = Seconds(Clock::now() - start);
    if (seconds < shortest) shortest = seconds;
  }
  Report("level", FadeOutLevel);
  Report("seconds", shortest);
}

TEST(LivePace, BrowserFadeOutTakesThirtyOneSlots) {
  auto values = RunLive(FadeOut);
  ASSERT_TRUE(values.count("level") && values.count("seconds"));
  SKIP_IF_PACE_NOT_MEASURABLE();
  EXPECT_EQ(values["level"], 0);
  // 31 slots of fading; where the run's start lands at the very end of a slot, the last
  // present's slot is counted whole as well (32.0005 slots seen on a loaded machine), so the
  // bound allows that one slot and the wake's lateness, not a second missed slot.
  EXPECT_NEAR(values["seconds"], 31 * kSlot, 1.5 * kSlot) << values["seconds"] * 70 << " slots";
}

// A tap (down and up in one pump) against a key held for exactly one pass.
void TapAndHold() {
  StartBrowser();
  BrowserPass();
  int32_t at = ScrollPosition;
  SendKey(SDL_SCANCODE_DOWN, true);
  SendKey(SDL_SCANCODE_DOWN, false);
  LetTheHostReadItsEvents();
  BrowserPass();
  Report("tapFirst", ScrollPosition - at);
  at = ScrollPosition;
  BrowserPass();
  BrowserPass();
  Report("tapAfter", ScrollPosition - at);

  at = ScrollPosition;
  SendKey(SDL_SCANCODE_DOWN, true);
  LetTheHostReadItsEvents();
  BrowserPass();
  SendKey(SDL_SCANCODE_DOWN, false);
  LetTheHostReadItsEvents();
  Report("heldFirst", ScrollPosition - at);
  at = ScrollPosition;
  BrowserPass();
  BrowserPass();
  Report("heldAfter", ScrollPosition - at);
}

TEST(LivePace, QuickTapMovesTheBrowserAsOneHeldPass) {
  auto values = RunLive(TapAndHold);
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values["heldFirst"], 4);  // 4 rows a pass for an arrow key
  EXPECT_EQ(values["heldAfter"], 0);
  EXPECT_EQ(values["tapFirst"], values["heldFirst"]);
  EXPECT_EQ(values["tapAfter"], values["heldAfter"]);
}

}  // namespace
