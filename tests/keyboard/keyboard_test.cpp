// The keyboard handler and the BIOS buffer flush, driven through the emulated keyboard interrupt.
#include <gtest/gtest.h>

#include "keyboard/keyboard.h"
#include "machine/interrupts.h"
#include "machine/pcmemory.h"
#include "support/reset_process.h"

namespace {

// Scan codes go in through the emulated keyboard interrupt, and the results are read from two
// places: the KeyState table and the head and tail words of the BIOS buffer. SetUp resets the
// process state but installs nothing, so a test calls InstallKeyboardHandler itself before the
// table can follow the keys. TearDown puts the previous handler back first and then resets the
// interrupts, which keeps one test's handler out of the next.
class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { showtest::ResetProcessState(); }
  void TearDown() override {
    RestoreKeyboardHandler();
    ResetInterrupts();
  }
  // The word is stored low byte first. The address must resolve to two bytes of memory, as the
  // pointer is read without a check.
  static uint16_t BiosWord(uint32_t address) {
    const uint8_t* p = LinearPointer(address, 2);
    return static_cast<uint16_t>(p[0] | p[1] << 8);
  }
  static bool BiosBufferEmpty() { return BiosWord(kBiosKeyboardHead) == BiosWord(kBiosKeyboardTail); }
};

TEST_F(KeyboardTest, EscapePressHoldAndRelease) {
  InstallKeyboardHandler();
  RaiseKeyboardInterrupt(0x01);
  EXPECT_EQ(KeyState[1], 1);
  RaiseKeyboardInterrupt(0x01);  // auto-repeat only sets it again
  EXPECT_EQ(KeyState[1], 1);
  RaiseKeyboardInterrupt(0x81);
  EXPECT_EQ(KeyState[1], 0);
}

TEST_F(KeyboardTest, GreyCursorUpSharesKeypad8AndClearsEntry96) {
  InstallKeyboardHandler();
  // The prefix E0h has bit 7 set, so it reads as the release of entry 60h (E0h & 7Fh). Holding
  // that entry at 1 beforehand makes the clearing visible; E1h does the same to entry 61h below.
  KeyState[0x60] = 1;
  RaiseKeyboardInterrupt(0xE0);
  EXPECT_EQ(KeyState[0x60], 0);
  RaiseKeyboardInterrupt(0x48);
  EXPECT_EQ(KeyState[72], 1);
  RaiseKeyboardInterrupt(0xE0);
  RaiseKeyboardInterrupt(0xC8);
  EXPECT_EQ(KeyState[72], 0);
  RaiseKeyboardInterrupt(0x48);  // keypad 8, no prefix: the same entry
  EXPECT_EQ(KeyState[72], 1);
  KeyState[0x61] = 1;
  RaiseKeyboardInterrupt(0xE1);
  EXPECT_EQ(KeyState[0x61], 0);
}

TEST_F(KeyboardTest, InstallClearsKeysHeldDuringStartUp) {
  for (auto& entry : KeyState) entry = 1;
  InstallKeyboardHandler();
  for (int i = 0; i < kKeyStateSize; ++i) EXPECT_EQ(KeyState[i], 0) << "entry " << i;
}

TEST_F(KeyboardTest, ChainsToThePreviousHandlerAndRestoresIt) {
  const InterruptHandler bios = GetInterruptVector(kKeyboardVector);
  InstallKeyboardHandler();
  EXPECT_EQ(GetInterruptVector(kKeyboardVector), &KeyboardHandler);
  EXPECT_EQ(PreviousKeyboardHandler, bios);
  RaiseKeyboardInterrupt(0x1E);  // 'A': the previous handler stores it in the BIOS buffer
  EXPECT_EQ(KeyState[0x1E], 1);
  EXPECT_FALSE(BiosBufferEmpty());
  RestoreKeyboardHandler();
  EXPECT_EQ(GetInterruptVector(kKeyboardVector), bios);
  RaiseKeyboardInterrupt(0x9E);  // no longer seen by the show's table
  EXPECT_EQ(KeyState[0x1E], 1);
}

TEST_F(KeyboardTest, FlushEmptiesTheBiosBufferOfKeysTypedBeforeIt) {
  InstallKeyboardHandler();
  for (uint8_t key : {0x10, 0x11, 0x12}) {
    RaiseKeyboardInterrupt(key);
    // Bit 7 turns a press into its release, 10h into 90h.
    RaiseKeyboardInterrupt(static_cast<uint8_t>(key | 0x80));
  }
  EXPECT_FALSE(BiosBufferEmpty());
  FlushBiosKeyboardBuffer();
  EXPECT_TRUE(BiosBufferEmpty());
  RaiseKeyboardInterrupt(0x13);  // typed after the last flush: stays
  EXPECT_FALSE(BiosBufferEmpty());
}

TEST_F(KeyboardTest, TimerTickCountsOne) {
  OnTimerTick();
  OnTimerTick();
  EXPECT_EQ(TickCount.load(), 2);
}

}  // namespace
