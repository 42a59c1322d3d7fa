// The live show's host: signals, the window's input as keyboard interrupts and mouse motion,
// the console key wait and the end of the process.
#include <SDL.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/host.h"
#include "platform/hostinput.h"
#include "platform/interrupts.h"
#include "platform/mouse.h"
#include "platform/sdl/display_sdl.h"

// SDL's scancodes are the USB HID keyboard usages the key table is written in.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_1 == 0x1E && SDL_SCANCODE_RETURN == 0x28);
static_assert(SDL_SCANCODE_F1 == 0x3A && SDL_SCANCODE_UP == 0x52 && SDL_SCANCODE_KP_1 == 0x59);
static_assert(SDL_SCANCODE_NONUSBACKSLASH == 0x64 && SDL_SCANCODE_LCTRL == 0xE0 && SDL_SCANCODE_RGUI == 0xE7);

namespace {

std::atomic<bool> EndSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);  // safe to store from a signal handler

struct HostState {
  ExternalEndHandler endHandler = nullptr;
  bool ending = false;             // the end handler runs (it may pump events itself)
  bool swallowReturnUp = false;    // Enter went down as part of Alt+Enter
  MotionScaler vertical;
};

HostState Host;

extern "C" void OnEndSignal(int) { EndSignalled.store(true); }

void InstallSignalHandler(int signal) {
  struct sigaction action{};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a console key wait returns so the end can be seen
  sigaction(signal, &action, nullptr);
}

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

// Alt+Enter and F11 switch desktop fullscreen and are not passed on to the show.
bool TakenByWindow(const SDL_KeyboardEvent& event) {
  const SDL_Scancode code = event.keysym.scancode;
  const bool down = event.type == SDL_KEYDOWN;
  if (code == SDL_SCANCODE_F11) {
    if (down && event.repeat == 0) SdlToggleFullscreen();
    return true;
  }
  if (code != SDL_SCANCODE_RETURN) return false;
  if (down && (event.keysym.mod & KMOD_ALT) != 0) {
    if (event.repeat == 0) SdlToggleFullscreen();
    Host.swallowReturnUp = true;
    return true;
  }
  if (!down && Host.swallowReturnUp) {
    Host.swallowReturnUp = false;
    return true;
  }
  return false;
}

// Key down and its auto-repeats send the make code, key up the break code.
void OnKey(const SDL_KeyboardEvent& event) {
  if (TakenByWindow(event)) return;
  Set1Key key{};
  if (!Set1KeyFromUsbUsage(event.keysym.scancode, &key)) return;
  SendKey(key, event.type == SDL_KEYDOWN);
}

void OnWheel(const SDL_MouseWheelEvent& event) {
  int notches = event.y;  // positive: away from the viewer
  if (event.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
  if (notches > 1000) notches = 1000;  // keeps the product below int's range
  if (notches < -1000) notches = -1000;
  MouseAddMotion(0, -notches * kMickeysPerWheelNotch);  // away from the viewer scrolls up
}

void OnEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: EndFromOutside(); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: OnKey(event.key); break;
    case SDL_MOUSEMOTION:
      MouseAddMotion(0, ScaleMotion(&Host.vertical, event.motion.yrel, SdlPictureHeight()));
      break;
    case SDL_MOUSEWHEEL: OnWheel(event.wheel); break;
    default: break;
  }
}

void EndIfSignalled() {
  if (EndSignalled.exchange(false)) EndFromOutside();
}

}  // namespace

void HostStartup() {
  InstallSignalHandler(SIGINT);
  InstallSignalHandler(SIGTERM);
}

void PumpHostEvents() {
  EndIfSignalled();
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) OnEvent(event);
}

void SetExternalEndHandler(ExternalEndHandler handler) { Host.endHandler = handler; }

int HostWaitConsoleKey() {
  EndIfSignalled();
  const int key = TerminalWaitKey();
  EndIfSignalled();
  return key;
}

// The sound system's timer and audio threads may still run here, so the process ends without
// running static destructors under them: every stream flushed, SDL closed, then _Exit.
void EndProcess(int status) {
  std::fflush(nullptr);
  if (SDL_WasInit(0) != 0) SDL_Quit();
  std::_Exit(status);
}
