// The window's input on the main thread, turned into what the show's thread takes at the start
// of its next pass: keys as set-1 keys, pointer motion and the wheel as mickeys, the window's
// close button as the end of the show. Alt+Enter and F11 stay with the window.
#include <SDL.h>

#include "host/hostinput.h"
#include "host/sdl/display_sdl.h"
#include "host/sdl/handoff.h"
#include "machine/mouse.h"

// SDL's scancodes are the USB HID keyboard usages the key table is written in.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_1 == 0x1E && SDL_SCANCODE_RETURN == 0x28);
static_assert(SDL_SCANCODE_F1 == 0x3A && SDL_SCANCODE_UP == 0x52 && SDL_SCANCODE_KP_1 == 0x59);
static_assert(SDL_SCANCODE_NONUSBACKSLASH == 0x64 && SDL_SCANCODE_LCTRL == 0xE0 && SDL_SCANCODE_RGUI == 0xE7);

namespace {

struct EventState {
  bool swallowReturnUp = false;  // Enter went down as part of Alt+Enter
  MotionScaler vertical;
};

EventState Events;

// Alt+Enter and F11 switch desktop fullscreen and are not passed on to the show. F12 and Print
// Screen take a screenshot; F12 then goes on to the show like any key (on the PC it reached the
// keyboard handler too, and the show has no use for it), Print Screen has no set-1 code here.
bool TakenByWindow(const SDL_KeyboardEvent& event) {
  const SDL_Scancode code = event.keysym.scancode;
  const bool down = event.type == SDL_KEYDOWN;
  if ((code == SDL_SCANCODE_F12 || code == SDL_SCANCODE_PRINTSCREEN) && down && event.repeat == 0) {
    SdlSaveScreenshot();
  }
  if (code == SDL_SCANCODE_F11) {
    if (down && event.repeat == 0) SdlToggleFullscreen();
    return true;
  }
  if (code != SDL_SCANCODE_RETURN) return false;
  if (down && (event.keysym.mod & KMOD_ALT) != 0) {
    if (event.repeat == 0) SdlToggleFullscreen();
    Events.swallowReturnUp = true;
    return true;
  }
  if (!down && Events.swallowReturnUp) {
    Events.swallowReturnUp = false;
    return true;
  }
  return false;
}

// Key down and its auto-repeats become make codes at the show, key up the break code.
void OnKey(const SDL_KeyboardEvent& event) {
  if (TakenByWindow(event)) return;
  Set1Key key{};
  if (!Set1KeyFromUsbUsage(event.keysym.scancode, &key)) return;
  HostInput input{};
  input.kind = HostInputKind::Key;
  input.key = HostKeyEvent{key, event.type == SDL_KEYDOWN, event.repeat != 0};
  QueueHostInput(input);
}

void QueueMotion(int mickeys) {
  if (mickeys == 0) return;
  HostInput input{};
  input.kind = HostInputKind::Motion;
  input.mickeys = mickeys;
  QueueHostInput(input);
}

void OnWheel(const SDL_MouseWheelEvent& event) {
  int notches = event.y;  // positive: away from the viewer
  if (event.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
  if (notches > 1000) notches = 1000;  // keeps the product below int's range
  if (notches < -1000) notches = -1000;
  QueueMotion(-notches * kMickeysPerWheelNotch);  // away from the viewer scrolls up
}

}  // namespace

void TranslateHostEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: QueueHostEnd(); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: OnKey(event.key); break;
    case SDL_MOUSEMOTION: QueueMotion(ScaleMotion(&Events.vertical, event.motion.yrel, SdlPictureHeight())); break;
    case SDL_MOUSEWHEEL: OnWheel(event.wheel); break;
    default: break;
  }
}
