// The live host's pace and input, in real time on SDL's dummy video and audio drivers: the
// browser scrolls 280 rows a second with an arrow key held, its fade-out takes 31 slots of
// 1/70 s, and a key pressed and released between two passes moves it as one held pass does.
//
// Each test runs the browser in a child process under the live host (RunHost never returns:
// the show ends the process), which writes what it measured into a pipe for the test to check.
// What holds on any machine is checked exactly: the rows a pass, and that the show never runs
// ahead of its slots (a sleep never ends early). How close a loaded machine comes to the pace is
// its speed; only a floor far below what two loaded cores give tells a pace that is plainly
// wrong (two slots a pass, say) from a slow one.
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
#include "host/host.h"
#include "keyboard/keyboard.h"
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
// pass of the fade can outlast its slot on a machine of two cores, so there only the floors are
// left out: the exact checks hold however slow the passes are.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Down held: from the first pass that moved, two seconds of passes.
void HoldDown() {
  StartBrowser();
  BrowserPass();
  const int32_t before = ScrollPosition;
  SendKey(SDL_SCANCODE_DOWN, true);
  while (ScrollPosition == before) BrowserPass();
  const int32_t first = ScrollPosition;
  const Clock::time_point start = Clock::now();
  int passes = 0;
  while (Clock::now() - start < std::chrono::seconds(2)) {
    BrowserPass();
    ++passes;
  }
  Report("rows", ScrollPosition - first);
  Report("passes", passes);
  Report("seconds", Seconds(Clock::now() - start));
}

// 4 rows a pass, one pass a slot at most: 280 rows a second at the pace. The floor, 60% of the
// slots, is far below what a plain build on two loaded cores gives (99.8% or more seen) and
// above the half that a pace of two slots a pass would give.
TEST(LivePace, HeldArrowScrollsFourRowsAPassAtMostOnePassASlot) {
  auto values = RunLive(HoldDown);
  ASSERT_TRUE(values.count("rows") && values.count("passes") && values.count("seconds"));
  const double slots = values["seconds"] * 70.0;
  EXPECT_EQ(values["rows"], 4 * values["passes"]);
  // The first pass was due at once (the one before it moved the text), the rest a slot apart.
  EXPECT_LE(values["passes"], slots + 1) << values["passes"] << " passes in " << values["seconds"] << " s";
  if (!kSanitized) {
    EXPECT_GE(values["passes"], slots * 0.6) << values["passes"] << " passes in " << values["seconds"] << " s";
  }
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
  EXPECT_EQ(values["level"], 0);
  // 31 slots of fading, never fewer: the loop starts at the start of a slot, and a sleep never
  // ends early (half a slot aside for where the run's start lands in its slot).
  EXPECT_GE(values["seconds"], 30.5 * kSlot) << values["seconds"] * 70 << " slots";
  // Where the run's start lands at the very end of a slot, the last present's slot is counted
  // whole as well (32.0005 slots seen, the shortest of five on a loaded machine). The ceiling is
  // far above that and below the 62 slots of two a level: a fade at the wrong pace.
  if (!kSanitized) {
    EXPECT_LE(values["seconds"], 45 * kSlot) << values["seconds"] * 70 << " slots";
  }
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
