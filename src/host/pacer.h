#pragma once
// The pace of the live show: every pass of a loop takes one slot of 1/70 s of real time, as one
// refresh of the original's 70 Hz screen did. Slot k begins at origin + k x 1/70 s on a steady
// clock, computed from the origin every time, so the pace never drifts however long the show
// runs. Kept free of any clock so that the rule can be tested on a fake one.
#include <cstdint>

inline constexpr int64_t kSlotsPerSecond = 70;
inline constexpr int64_t kNanosecondsPerSecond = 1000000000;

struct FramePacer {
  bool started = false;
  int64_t origin = 0;    // ns on the steady clock: the start of slot 0
  int64_t lastSlot = 0;  // the slot in which the previous present returned
};

// The start of slot `slot` (ns on the same clock as the origin).
int64_t SlotStart(const FramePacer& pacer, int64_t slot);

// A present is made at `now` (ns): returns the time until which the presenting thread sleeps
// before it goes on, `now` itself when it need not wait. A present returns no earlier than the
// start of the slot after the one in which the previous present returned; when that start has
// already passed (a slow pass, a stall, a suspended process) it returns at once and the next
// one is paced from the current slot, so a stall is never raced through afterwards.
int64_t PresentDeadline(FramePacer* pacer, int64_t now);
