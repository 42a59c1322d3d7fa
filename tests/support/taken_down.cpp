/*
 * Checks that the show has stopped by comparing its counters across a stretch of virtual time and
 * then raising a key interrupt.
 */
#include "support/taken_down.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "keyboard/keyboard.h"
#include "machine/interrupts.h"
#include "music/sound.h"
#include "music/sound_internal.h"
#include "music/virtual/sound_virtual.h"

namespace showtest {

void ExpectNothingRuns() {
  EXPECT_EQ(GetInterruptVector(kKeyboardVector), &BiosKeyboardHandler);
  EXPECT_EQ(CurrentModule, nullptr);
  // Taken before time moves: the counters need not be zero, they only have to stay where they are.
  const int32_t ticks = TickCount.load();
  const uint16_t order = MusicPosition.order.load(), row = MusicPosition.row.load();
  VirtualAdvanceTime(48000);
  EXPECT_EQ(TickCount.load(), ticks);
  EXPECT_EQ(MusicPosition.order.load(), order);
  EXPECT_EQ(MusicPosition.row.load(), row);
  RaiseKeyboardInterrupt(kScanEscape);
  EXPECT_EQ(KeyState[kScanEscape], 0);
}

}  // namespace showtest
