// Timer bookkeeping shared by the timer thread, virtual time and the web page's output: four slots, and deadlines
// computed from the slot's start and the callback's number, never by adding periods up.
#include <limits>

#include "music/sound_internal.h"

bool AddTimerSlot(TimerTable& table, TimerCallback callback, int32_t period, int64_t start) {
  if (callback == nullptr || period < 1) {
    SoundError = kSoundNotReady;
    return false;
  }
  for (TimerSlot& slot : table) {
    if (slot.callback != nullptr) continue;
    slot = TimerSlot{callback, period, start, 0};
    return true;
  }
  SoundError = kSoundTooManyTimers;
  return false;
}

int RemoveTimerSlots(TimerTable& table, TimerCallback callback) {
  int removed = 0;
  for (TimerSlot& slot : table) {
    if (slot.callback != callback || callback == nullptr) continue;
    slot = TimerSlot{};
    ++removed;
  }
  return removed;
}

int64_t TimerDeadlineOffset(const TimerSlot& slot, uint64_t n, int64_t unitsPerSecond) {
  constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
  const uint64_t period = static_cast<uint64_t>(slot.period);
  const uint64_t units = static_cast<uint64_t>(unitsPerSecond);
  if (period == 0 || units == 0 || n > std::numeric_limits<uint64_t>::max() / period) return kNever;
  // n x period / 1193182 x units, split into whole and partial seconds so no product overflows:
  // the whole part scales by units (checked), the remainder (< 1193182) times units fits 64 bits.
  const uint64_t ticks = n * period;
  const uint64_t seconds = ticks / kTimerClockHz;
  const uint64_t rest = ticks % kTimerClockHz;
  if (seconds > static_cast<uint64_t>(kNever) / units - 1) return kNever;
  const uint64_t partial = (rest * units + kTimerClockHz - 1) / kTimerClockHz;  // rounded up
  return static_cast<int64_t>(seconds * units + partial);
}

uint64_t TimerSlotNextDeadline(const TimerSlot& slot, int64_t framesPerSecond) {
  const uint64_t start = static_cast<uint64_t>(slot.start);
  const uint64_t later = static_cast<uint64_t>(TimerDeadlineOffset(slot, slot.count + 1, framesPerSecond));
  return later > kNoTimerDeadline - start ? kNoTimerDeadline : start + later;
}

void RunTimersDueBy(TimerTable& table, uint64_t now, int64_t framesPerSecond) {
  for (;;) {
    TimerSlot* due = nullptr;
    uint64_t best = kNoTimerDeadline;
    for (TimerSlot& slot : table) {
      if (slot.callback == nullptr) continue;
      const uint64_t deadline = TimerSlotNextDeadline(slot, framesPerSecond);
      if (deadline <= now && deadline < best) {
        best = deadline;
        due = &slot;
      }
    }
    if (due == nullptr) return;
    ++due->count;
    due->callback();
  }
}
