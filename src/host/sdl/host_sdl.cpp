// The live show's host, on the show's side: the show runs on a thread of its own while the
// process's main thread serves the window (display_sdl.cpp). Here: the end from outside, the host's input
// delivered as keyboard interrupts and mouse motion at the start of each pass, the pace of the
// passes, the console key wait and the end of the process.
#include <chrono>
#include <cstdio>
#include <thread>

#include "host/host.h"
#include "host/hostinput.h"
#include "host/pacer.h"
#include "host/picture.h"
#include "host/sdl/display_sdl.h"
#include "host/sdl/handoff.h"
#include "host/sdl/outside_end.h"
#include "machine/console.h"
#include "machine/interrupts.h"
#include "machine/mouse.h"
#include "machine/videocard.h"

namespace {

struct HostState {
  ExternalEndHandler endHandler = nullptr;
  bool ending = false;  // the end handler runs (it may pump events itself)
  TapKeeper taps;
  FramePacer pacer;
};

HostState Host;
// Set once, before the show's thread starts: whether the main thread serves the window.
bool Serving = false;
std::thread::id MainThread;

void EndFromOutside() {
  if (Host.ending) return;
  Host.ending = true;
  if (Host.endHandler != nullptr) {
    Host.endHandler();
  } else {
    EndProcess(0);
  }
  Host.ending = false;
}

void SendKey(Set1Key key, bool down) {
  uint8_t bytes[2];
  const int count = Set1Bytes(key, down, bytes);
  for (int i = 0; i < count; ++i) RaiseKeyboardInterrupt(bytes[i]);
}

// Both notes are taken, so that neither is left for later.
void EndIfAsked() {
  const bool signalled = TakeOutsideEnd();
  const bool closed = TakeHostEnd();
  if (signalled) NoteEndBySignal();
  if (signalled || closed) EndFromOutside();
}

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The pass ends no earlier than the start of the next slot of 1/70 s; the thread sleeps.
void WaitForNextSlot() {
  const int64_t deadline = PresentDeadline(&Host.pacer, SteadyNanoseconds());
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline)));
}

void DisplayModeChanged();

}  // namespace

// The end handlers first: a Ctrl+C or SIGTERM that comes while the show starts is kept for it
// rather than ending the process at once.
void RunHost(ShowMain show, int argc, char** argv) {
  InstallOutsideEndHandlers();
  SetDisplayModeHook(DisplayModeChanged);  // the window opens and closes with the card's mode
  MainThread = std::this_thread::get_id();
  Serving = true;
  std::thread([show, argc, argv] {
    show(argc, argv);
    EndProcess(0);
  }).detach();
  ServeWindow();
}

void PumpHostEvents() {
  EndIfAsked();
  static HostInput inputs[kMaxQueuedInput];
  static HostKeyEvent keys[kMaxQueuedInput];
  static HostKeyEvent delivered[kMaxQueuedInput + kMaxCarriedKeyEvents];
  const int count = TakeHostInput(inputs);
  int keyCount = 0;
  for (int i = 0; i < count; ++i) {
    switch (inputs[i].kind) {
      case HostInputKind::Key: keys[keyCount++] = inputs[i].key; break;
      case HostInputKind::Motion: MouseAddMotion(0, inputs[i].mickeys); break;
    }
  }
  const int now = SplitKeyTaps(&Host.taps, keys, keyCount, delivered);
  for (int i = 0; i < now; ++i) SendKey(delivered[i].key, delivered[i].down);
}

void SetExternalEndHandler(ExternalEndHandler handler) { Host.endHandler = handler; }

void DisplayFrameWritten() {
  MailboxPublish(DisplayedPictureXrgb(MailboxBackBuffer()));
  WaitForNextSlot();
}

namespace {
// An end asked for while the show starts is taken before its window opens rather than at its
// first pass. Only on the way out of text mode: the way into it is also the way down of a
// fatal error, which keeps its own message and status.
void DisplayModeChanged() {
  if (CurrentScreen().kind != ScreenKind::Text) EndIfAsked();
  if (Serving) RequestModeChange();
}
}  // namespace

// The handlers are in place already: RunHost installs them before the show's thread starts.
void HostStartup() {}

// SDL's windows take UTF-8 titles, set on the main thread (handoff.h).
void SetHostTitle(const char* title) { PostWindowTitle(Cp437ToUtf8(title)); }

int HostWaitConsoleKey() {
  EndIfAsked();
  const int key = TerminalWaitKey();
  EndIfAsked();
  return key;
}

// The sound system's timer and audio threads may still run here, so the process ends without
// running static destructors under them: every stream flushed, SDL closed on the main thread,
// then _Exit.
void EndProcess(int status) {
  std::fflush(nullptr);
  if (Serving && std::this_thread::get_id() != MainThread) RequestEnd(status);
  EndOnMainThread(status);
}
