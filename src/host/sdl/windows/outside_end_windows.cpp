// Ending from outside on Windows, where no SIGTERM comes: a console control handler, which
// Windows calls on a thread of its own for Ctrl+C, Ctrl+Break and the console window's closing
// (and at log-off or shut-down). A console key wait is woken by a key event put into the
// console's input, as a signal interrupts the read on Linux. When the console window closes,
// Windows ends the process as soon as the handler returns, so the handler waits there while the
// show ends itself the normal way (music stopped, closing text, status 0); the process ends
// before the handler would return.
#include <windows.h>

#include <atomic>

#include "host/sdl/outside_end.h"

namespace {

std::atomic<bool> EndRequested{false};

void WakeConsoleKeyWait() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input == INVALID_HANDLE_VALUE || input == nullptr || !GetConsoleMode(input, &mode)) return;
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = TRUE;
  record.Event.KeyEvent.wRepeatCount = 1;
  DWORD written = 0;
  WriteConsoleInputW(input, &record, 1, &written);
}

BOOL WINAPI OnConsoleControl(DWORD event) {
  EndRequested.store(true);
  WakeConsoleKeyWait();
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // Windows allows a few seconds; the show's end takes a pass and the music's stop.
    Sleep(INFINITE);
  }
  return TRUE;
}

}  // namespace

void InstallOutsideEndHandlers() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

bool TakeOutsideEnd() { return EndRequested.exchange(false); }
