// The sound service thread, the SDL backend's timer clock (sound_output.h): runs the timer
// callbacks at drift-free deadlines on the steady clock and publishes the music position as it
// is heard (see sound_sdl_internal.h for the position records).
//
// The service mutex is held whenever the thread is not waiting, callbacks included. So once
// RemoveTimerCallback has taken the mutex (LockTimerClock) and freed the slot, the callback cannot
// be running and cannot start again. A callback may itself add or remove timers: the thread
// already holds the mutex, which a thread-local flag tells those operations.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "music/sdl/sound_sdl_internal.h"
#include "music/sound.h"
#include "music/sound_internal.h"
#include "music/sound_output.h"

PositionRing PositionRecords;

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;
constexpr int64_t kPositionPollNs = 2000000;  // 2 ms: well inside a 128-frame piece's lag
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

std::mutex ServiceMutex;
std::condition_variable ServiceWake;
std::thread ServiceThread;
bool ServiceStarted = false;  // main thread
// Under ServiceMutex, with SoundTimers:
bool ServiceStop = false;
uint32_t Session = 0;
bool Publishing = false;

thread_local bool OnServiceThread = false;
// Main-thread operations waiting for the mutex; the service thread stands aside for them.
std::atomic<int> ServiceWaiters{0};

int64_t SlotDeadlineNs(const TimerSlot& slot) {
  const int64_t offset = TimerDeadlineOffset(slot, slot.count + 1, kNanosecondsPerSecond);
  return offset > kNever - slot.start ? kNever : slot.start + offset;
}

// Every record whose time has come; the latest of the current session becomes the position.
void PublishHeardPositions(int64_t now) {
  uint64_t consumed = PositionRecords.consumed.load(std::memory_order_relaxed);
  const uint64_t produced = PositionRecords.produced.load(std::memory_order_acquire);
  const PositionRecord* latest = nullptr;
  for (; consumed != produced; ++consumed) {
    const PositionRecord& record = PositionRecords.records[consumed % kPositionRingSize];
    if (record.session != Session) continue;  // left by an earlier run
    if (record.heardAtNs > now) break;
    latest = &record;
  }
  if (latest != nullptr) {
    MusicPosition.order.store(latest->order);
    MusicPosition.row.store(latest->row);
  }
  PositionRecords.consumed.store(consumed, std::memory_order_release);
}

// One call of each callback whose deadline has passed. After a stall the missed calls follow in
// quick passes (the next deadline is already due), so the count of calls catches up with the
// time since the timer was added; between passes the mutex is let go, so a callback slower than
// its period cannot shut the main thread out.
void RunDueTimers(int64_t now) {
  for (TimerSlot& slot : SoundTimers) {
    if (slot.callback == nullptr || SlotDeadlineNs(slot) > now) continue;
    ++slot.count;
    slot.callback();
  }
}

int64_t NextWakeNs(int64_t now) {
  int64_t next = kNever;
  for (const TimerSlot& slot : SoundTimers)
    if (slot.callback != nullptr) next = std::min(next, SlotDeadlineNs(slot));
  if (Publishing) next = std::min(next, now + kPositionPollNs);
  return next;
}

void ServiceLoop() {
  OnServiceThread = true;
  std::unique_lock<std::mutex> lock(ServiceMutex);
  while (!ServiceStop) {
    const int64_t now = SteadyNowNs();
    PublishHeardPositions(now);
    RunDueTimers(now);
    const int64_t wake = NextWakeNs(SteadyNowNs());
    if (ServiceStop) break;
    if (ServiceWaiters.load() > 0) {
      ServiceWake.wait(lock, [] { return ServiceWaiters.load() == 0 || ServiceStop; });
    } else if (wake == kNever) {
      ServiceWake.wait(lock);
    } else {
      ServiceWake.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(wake)));
    }
  }
}

// The service mutex, unless this is the service thread (which holds it already). The caller
// notifies ServiceWake after letting it go, so the service thread resumes.
std::unique_lock<std::mutex> LockService() {
  if (OnServiceThread) return std::unique_lock<std::mutex>();
  ++ServiceWaiters;
  std::unique_lock<std::mutex> lock(ServiceMutex);
  --ServiceWaiters;
  return lock;
}

}  // namespace

int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t FramesToNs(uint64_t frames, int32_t rate) {
  const uint64_t r = static_cast<uint64_t>(std::max(rate, 1));
  const uint64_t seconds = frames / r;
  const uint64_t rest = frames % r;  // < rate, so rest x 1e9 fits
  if (seconds > static_cast<uint64_t>(kNever / kNanosecondsPerSecond) - 1) return kNever;
  return static_cast<int64_t>(seconds) * kNanosecondsPerSecond +
         static_cast<int64_t>(rest * kNanosecondsPerSecond / r);
}

bool PushPositionRecord(const PositionRecord& record) {
  const uint64_t produced = PositionRecords.produced.load(std::memory_order_relaxed);
  const uint64_t consumed = PositionRecords.consumed.load(std::memory_order_acquire);
  if (produced - consumed >= kPositionRingSize) return false;
  PositionRecords.records[produced % kPositionRingSize] = record;
  PositionRecords.produced.store(produced + 1, std::memory_order_release);
  return true;
}

void EnsureSoundService() {
  if (ServiceStarted) return;
  {
    std::lock_guard<std::mutex> lock(ServiceMutex);
    ServiceStop = false;
  }
  ServiceThread = std::thread(ServiceLoop);
  ServiceStarted = true;
}

void StopSoundService() {
  if (ServiceStarted) {
    {
      std::unique_lock<std::mutex> lock = LockService();
      ServiceStop = true;
    }
    ServiceWake.notify_all();
    ServiceThread.join();
    ServiceStarted = false;
  }
  // No thread runs now: everything can be put back directly (the timers by ResetSoundSystem).
  Publishing = false;
  ServiceStop = false;
  PositionRecords.produced.store(0);
  PositionRecords.consumed.store(0);
}

uint32_t BeginPositionSession(bool publishing) {
  uint32_t session = 0;
  {
    std::unique_lock<std::mutex> lock = LockService();
    session = ++Session;
    Publishing = publishing;
    if (publishing) {  // a start: nothing heard yet; a stop keeps the last position
      MusicPosition.order.store(0);
      MusicPosition.row.store(0);
    }
  }
  ServiceWake.notify_all();
  return session;
}

int64_t TimerClockNow() { return SteadyNowNs(); }

void StartTimerClock() {
  if (!OnServiceThread) EnsureSoundService();
}

// The lock stays held past the unique_lock (released, not unlocked) until UnlockTimerClock.
void LockTimerClock() { static_cast<void>(LockService().release()); }

void UnlockTimerClock() {
  if (!OnServiceThread) ServiceMutex.unlock();
  ServiceWake.notify_all();
}
