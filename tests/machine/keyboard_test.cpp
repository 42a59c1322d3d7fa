// The keyboard's way through the layer: a byte latched at port 60h, the handler in vector 9,
// and the BIOS handler's circular buffer in the BIOS data area.
#include <gtest/gtest.h>

#include <vector>

#include "machine/interrupts.h"
#include "machine/pcmemory.h"

namespace {

uint16_t Word(uint32_t address) {
  return static_cast<uint16_t>(ConventionalMemory[address] | (ConventionalMemory[address + 1] << 8));
}
void SetWord(uint32_t address, uint16_t value) {
  ConventionalMemory[address] = static_cast<uint8_t>(value);
  ConventionalMemory[address + 1] = static_cast<uint8_t>(value >> 8);
}
uint16_t Head() { return Word(kBiosKeyboardHead); }
uint16_t Tail() { return Word(kBiosKeyboardTail); }

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConventionalMemory();
    ResetInterrupts();
  }
  void TearDown() override { ResetInterrupts(); }
};

TEST_F(Keyboard, BootStateHasAnEmptyBufferAndTheBiosHandler) {
  EXPECT_EQ(Head(), 0x1E);
  EXPECT_EQ(Tail(), 0x1E);
  EXPECT_EQ(GetInterruptVector(kKeyboardVector), &BiosKeyboardHandler);
  EXPECT_EQ(InPort(0x60), 0);
}

TEST_F(Keyboard, MakeCodesAreStoredAsWordsWithTheScanCodeHigh) {
  RaiseKeyboardInterrupt(0x1E);  // A
  RaiseKeyboardInterrupt(0x01);  // Escape
  EXPECT_EQ(Word(0x41E), 0x1E00);
  EXPECT_EQ(Word(0x420), 0x0100);
  EXPECT_EQ(Head(), 0x1E);
  EXPECT_EQ(Tail(), 0x22);
}

TEST_F(Keyboard, BreakCodesAndPrefixesAreNotStored) {
  for (uint8_t byte : {uint8_t{0x9E}, uint8_t{0xE0}, uint8_t{0xE1}, uint8_t{0x81}, uint8_t{0xFF}}) {
    RaiseKeyboardInterrupt(byte);
    EXPECT_EQ(InPort(0x60), byte);
  }
  EXPECT_EQ(Tail(), 0x1E);
  // A grey key: the prefix, then the make code, which is stored.
  RaiseKeyboardInterrupt(0xE0);
  RaiseKeyboardInterrupt(0x48);
  EXPECT_EQ(Tail(), 0x20);
  EXPECT_EQ(Word(0x41E), 0x4800);
}

TEST_F(Keyboard, TailWrapsFromTheEndOfTheBufferToItsStart) {
  SetWord(kBiosKeyboardHead, 0x3C);
  SetWord(kBiosKeyboardTail, 0x3C);
  RaiseKeyboardInterrupt(0x10);
  EXPECT_EQ(Word(0x43C), 0x1000);
  EXPECT_EQ(Tail(), 0x1E);
  RaiseKeyboardInterrupt(0x11);
  EXPECT_EQ(Word(0x41E), 0x1100);
  EXPECT_EQ(Tail(), 0x20);
  EXPECT_EQ(Word(0x43E), 0);  // nothing beyond the buffer was touched
}

TEST_F(Keyboard, AFullBufferDropsTheKeyAndTakesMoreOnceRead) {
  // Sixteen slots, one always free: fifteen keys fill it.
  for (uint8_t scan = 0x02; scan < 0x02 + 15; ++scan) RaiseKeyboardInterrupt(scan);
  EXPECT_EQ(Tail(), 0x3C);
  RaiseKeyboardInterrupt(0x30);  // dropped
  EXPECT_EQ(Tail(), 0x3C);
  EXPECT_EQ(Word(0x43C), 0);
  // Reading one key (head moves on) makes room for exactly one more.
  SetWord(kBiosKeyboardHead, 0x20);
  RaiseKeyboardInterrupt(0x30);
  EXPECT_EQ(Word(0x43C), 0x3000);
  EXPECT_EQ(Tail(), 0x1E);
  RaiseKeyboardInterrupt(0x31);  // tail + 2 == head: full again
  EXPECT_EQ(Tail(), 0x1E);
  EXPECT_EQ(Word(0x41E), 0x0200);  // the first key is still there, unread
}

// A program's own handler in vector 9 that chains to the one it found, as the show's does.
std::vector<uint8_t> SeenBytes;
InterruptHandler Previous = nullptr;
void RecordingHandler() {
  SeenBytes.push_back(InPort(0x60));
  if (Previous != nullptr) Previous();
}

TEST_F(Keyboard, AnInstalledHandlerSeesEveryByteAndChainsToTheBios) {
  SeenBytes.clear();
  Previous = GetInterruptVector(kKeyboardVector);
  SetInterruptVector(kKeyboardVector, RecordingHandler);
  EXPECT_EQ(GetInterruptVector(kKeyboardVector), &RecordingHandler);
  for (uint8_t byte : {uint8_t{0xE0}, uint8_t{0x50}, uint8_t{0xE0}, uint8_t{0xD0}}) RaiseKeyboardInterrupt(byte);
  EXPECT_EQ(SeenBytes, (std::vector<uint8_t>{0xE0, 0x50, 0xE0, 0xD0}));
  EXPECT_EQ(Tail(), 0x20);
  EXPECT_EQ(Word(0x41E), 0x5000);
  // Restored: the BIOS alone again.
  SetInterruptVector(kKeyboardVector, Previous);
  RaiseKeyboardInterrupt(0x1C);
  EXPECT_EQ(SeenBytes.size(), 4u);
  EXPECT_EQ(Tail(), 0x22);
}

TEST_F(Keyboard, VectorsAreIndependentAndResetRestoresTheBoot) {
  SetInterruptVector(0x1C, RecordingHandler);
  EXPECT_EQ(GetInterruptVector(0x1C), &RecordingHandler);
  EXPECT_EQ(GetInterruptVector(0x1B), nullptr);
  EXPECT_EQ(GetInterruptVector(kKeyboardVector), &BiosKeyboardHandler);
  SetInterruptVector(kKeyboardVector, nullptr);
  RaiseKeyboardInterrupt(0x1E);  // no handler: latched, nothing stored
  EXPECT_EQ(InPort(0x60), 0x1E);
  EXPECT_EQ(Tail(), 0x1E);
  ResetInterrupts();
  EXPECT_EQ(GetInterruptVector(0x1C), nullptr);
  EXPECT_EQ(GetInterruptVector(kKeyboardVector), &BiosKeyboardHandler);
  EXPECT_EQ(InPort(0x60), 0);
}

TEST_F(Keyboard, PortsWithoutADeviceReadFFAndIgnoreWrites) {
  for (uint16_t port : {uint16_t{0x61}, uint16_t{0x64}, uint16_t{0x3DA}, uint16_t{0}}) {
    OutPort(port, 0x12);
    EXPECT_EQ(InPort(port), 0xFF) << port;
  }
}

TEST(LinearMemory, ConventionalMemoryIsReachedWithinItsBounds) {
  ResetConventionalMemory();
  EXPECT_EQ(LinearPointer(0, 1), ConventionalMemory);
  EXPECT_EQ(LinearPointer(0xA0000, 64000), ConventionalMemory + 0xA0000);
  EXPECT_EQ(LinearPointer(0xFFFFF, 1), ConventionalMemory + 0xFFFFF);
  EXPECT_EQ(LinearPointer(0xFFFFF, 2), nullptr);
  EXPECT_EQ(LinearPointer(0x100000, 1), nullptr);
  EXPECT_EQ(LinearPointer(0xFFFFFFFF, 16), nullptr);
}

TEST(LinearMemory, MappedRangesResolveUntilForgotten) {
  ResetConventionalMemory();
  static uint8_t backing[10000];
  const uint32_t first = MapLinearRange(backing, sizeof backing, 0x123);
  const uint32_t second = MapLinearRange(backing + 100, 50, 0);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_GE(first, 0x100000u);
  EXPECT_EQ(first & 0xFFF, 0x123u);  // the offset within the page is kept
  EXPECT_GE(second, first + sizeof backing);  // ranges do not overlap
  EXPECT_EQ(LinearPointer(first, sizeof backing), backing);
  EXPECT_EQ(LinearPointer(first + 9999, 1), backing + 9999);
  EXPECT_EQ(LinearPointer(first + 9999, 2), nullptr);
  EXPECT_EQ(LinearPointer(first - 1, 1), nullptr);
  EXPECT_EQ(LinearPointer(second + 10, 40), backing + 110);
  EXPECT_EQ(MapLinearRange(backing, 0, 0), 0u);
  ResetConventionalMemory();
  EXPECT_EQ(LinearPointer(first, 1), nullptr);
  EXPECT_EQ(LinearPointer(second, 1), nullptr);
}

}  // namespace
