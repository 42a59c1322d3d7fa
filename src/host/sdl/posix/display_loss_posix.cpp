// The display lost on Linux, as SDL's X11 driver meets it: a protocol error (the show's window
// destroyed by another client: BadWindow, BadDrawable) or an I/O error (the X client killed,
// the server gone). Every X call of the show is made on the main thread, so the handlers run
// there, and they never return: the main thread no longer touches X (Xlib must not be called
// from an I/O error handler at all, nor on the display from a protocol error handler). Under
// Wayland SDL reports a broken connection as a quit, which ends the show as the window's close
// does; the console's display (KMS/DRM) is not lost that way.
#include <X11/Xlib.h>
#include <signal.h>

#include <cstdio>

#include "host/sdl/display_loss.h"
#include "host/sdl/display_sdl.h"

namespace {

[[noreturn]] int OnProtocolError(Display* display, XErrorEvent* error) {
  char name[96] = "";
  XGetErrorText(display, error->error_code, name, sizeof name);  // from Xlib's own table, no request
  char what[160];
  std::snprintf(what, sizeof what, "X error %s", name);
  DisplayLost(what);
}

[[noreturn]] int OnIoError(Display*) { DisplayLost("the connection to the X server was lost"); }

}  // namespace

void WatchForDisplayLoss() {
  // A write to a connection the server closed (the X client killed) raises SIGPIPE in the
  // thread that wrote, which would end the process at once: blocked on this thread, the write
  // fails instead and Xlib calls the I/O error handler. The show's thread, started before, keeps
  // SIGPIPE as a program on a closed pipe has it.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  XSetErrorHandler(OnProtocolError);
  XSetIOErrorHandler(OnIoError);
}
