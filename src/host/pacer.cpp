// The live show's pace: deadlines on a steady clock, one slot of 1/70 s per present.
#include "host/pacer.h"

namespace {

// The slot that holds `now`: the largest k with SlotStart(k) <= now, where SlotStart(k) is
// origin + floor(k x 10^9 / 70). That is k = floor((70 (e + 1) - 1) / 10^9) for e = now -
// origin. Times before the origin (a clock that never steps back should not give any) count as
// slot 0; 70 e stays within 64 bits for over four thousand years of show.
int64_t SlotOf(const FramePacer& pacer, int64_t now) {
  const int64_t elapsed = now - pacer.origin;
  if (elapsed <= 0) return 0;
  return (kSlotsPerSecond * (elapsed + 1) - 1) / kNanosecondsPerSecond;
}

}  // namespace

int64_t SlotStart(const FramePacer& pacer, int64_t slot) {
  return pacer.origin + slot * kNanosecondsPerSecond / kSlotsPerSecond;
}

int64_t PresentDeadline(FramePacer* pacer, int64_t now) {
  if (!pacer->started) {
    // The first present is shown at once and starts the clock.
    pacer->started = true;
    pacer->origin = now;
    pacer->lastSlot = 0;
    return now;
  }
  const int64_t current = SlotOf(*pacer, now);
  if (current > pacer->lastSlot) {
    pacer->lastSlot = current;  // late (or just in time): go on at once, from this slot
    return now;
  }
  pacer->lastSlot += 1;
  return SlotStart(*pacer, pacer->lastSlot);
}
