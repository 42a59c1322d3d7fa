// Asked to end on Linux (and under node): SIGINT and SIGTERM.
#include <atomic>
#include <csignal>

#include "host/end_request.h"

namespace {

std::atomic<bool> EndRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);  // safe to store from a signal handler

extern "C" void OnEndSignal(int) { EndRequested.store(true); }

}  // namespace

void InstallEndRequestHandlers() {
  std::signal(SIGINT, OnEndSignal);
  std::signal(SIGTERM, OnEndSignal);
}

bool TakeEndRequest() { return EndRequested.exchange(false); }
