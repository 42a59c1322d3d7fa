// The live show's pace on a fake clock: one present per slot of 1/70 s, deadlines that never
// drift, a stall resumed from the current slot.
#include <gtest/gtest.h>

#include <random>

#include "host/pacer.h"

namespace {

constexpr int64_t kSecond = 1000000000;

// floor(k x 10^9 / 70) computed the slow way, for comparing.
int64_t ExpectedStart(int64_t origin, int64_t k) { return origin + (k * kSecond) / 70; }

TEST(FramePacer, FirstPresentGoesOnAtOnceAndStartsTheClock) {
  FramePacer pacer;
  EXPECT_EQ(PresentDeadline(&pacer, 5000), 5000);
  EXPECT_EQ(pacer.origin, 5000);
  // A quick second pass waits for the start of slot 1.
  EXPECT_EQ(PresentDeadline(&pacer, 6000), 5000 + 14285714);
}

// Passes of random length below one slot, each sleeping until its deadline: present k returns
// exactly at the start of slot k, and after 10 000 slots the clock is where 10 000 / 70 s of
// real time puts it, to the nanosecond.
TEST(FramePacer, TenThousandSlotsWithoutDrift) {
  FramePacer pacer;
  std::mt19937 random(7);
  std::uniform_int_distribution<int64_t> work(0, 14285000);
  const int64_t origin = 123456789;
  int64_t now = origin;
  PresentDeadline(&pacer, now);
  for (int64_t k = 1; k <= 10000; ++k) {
    now += work(random);
    const int64_t deadline = PresentDeadline(&pacer, now);
    ASSERT_EQ(deadline, ExpectedStart(origin, k)) << "slot " << k;
    ASSERT_GE(deadline, now);
    now = deadline;
  }
  EXPECT_EQ(now - origin, 10000 * kSecond / 70);
}

TEST(FramePacer, PassesLongerThanASlotAreNotWaitedFor) {
  FramePacer pacer;
  PresentDeadline(&pacer, 0);
  // 1.5 slots of drawing: slot 1 has begun, so no wait; the next present waits for slot 2.
  const int64_t late = 21428571;
  EXPECT_EQ(PresentDeadline(&pacer, late), late);
  EXPECT_EQ(PresentDeadline(&pacer, late + 1000), ExpectedStart(0, 2));
}

// A stall of two seconds (a dragged window, a suspended process): the show goes on at once and
// then one slot per present from where the clock is, without racing through the missed slots.
TEST(FramePacer, StallResumesFromTheCurrentSlot) {
  FramePacer pacer;
  int64_t now = 0;
  PresentDeadline(&pacer, now);
  for (int k = 1; k <= 10; ++k) now = PresentDeadline(&pacer, now + 1000);
  now += 2 * kSecond + 3000000;
  EXPECT_EQ(PresentDeadline(&pacer, now), now);  // slot 150 of the clock
  int64_t previous = now;
  for (int64_t k = 151; k <= 160; ++k) {
    const int64_t deadline = PresentDeadline(&pacer, previous + 1000);
    EXPECT_EQ(deadline, ExpectedStart(0, k));
    previous = deadline;
  }
}

// The slot boundaries themselves: a present made exactly at a slot's start counts in that slot.
TEST(FramePacer, PresentExactlyAtASlotStart) {
  FramePacer pacer;
  PresentDeadline(&pacer, 0);
  EXPECT_EQ(PresentDeadline(&pacer, ExpectedStart(0, 1) - 1), ExpectedStart(0, 1));
  EXPECT_EQ(PresentDeadline(&pacer, ExpectedStart(0, 2)), ExpectedStart(0, 2));  // late by 0: at once
  EXPECT_EQ(PresentDeadline(&pacer, ExpectedStart(0, 2) + 1), ExpectedStart(0, 3));
}

}  // namespace
