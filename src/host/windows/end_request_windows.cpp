// Asked to end on Windows: Ctrl+C and Ctrl+Break, which Windows hands to the console's control
// handlers on a thread of its own. The console window's closing and the session's end are left
// to Windows' own handling: the process ends as soon as a handler returns, too soon for the
// capture to close its files.
#include <windows.h>

#include <atomic>

#include "host/end_request.h"

namespace {

std::atomic<bool> EndRequested{false};

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  EndRequested.store(true);
  return TRUE;
}

}  // namespace

void InstallEndRequestHandlers() {
  static const bool installed = SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0;  // once a process
  (void)installed;
}

bool TakeEndRequest() { return EndRequested.exchange(false); }
