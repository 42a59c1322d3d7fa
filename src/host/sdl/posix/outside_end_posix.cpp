// Ending from outside on Linux: SIGINT and SIGTERM, without SA_RESTART, so that a console key
// wait returns and the end is seen.
#include <signal.h>

#include <atomic>

#include "host/sdl/outside_end.h"

namespace {

std::atomic<bool> EndSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);  // safe to store from a signal handler

extern "C" void OnEndSignal(int) { EndSignalled.store(true); }

void InstallSignalHandler(int signal) {
  struct sigaction action{};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a console key wait returns so the end can be seen
  sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallOutsideEndHandlers() {
  InstallSignalHandler(SIGINT);
  InstallSignalHandler(SIGTERM);
}

bool TakeOutsideEnd() { return EndSignalled.exchange(false); }
