// Interrupt vectors, the keyboard controller's data port and the BIOS's own keyboard handler.
#include "machine/interrupts.h"

#include <array>

#include "machine/pcmemory.h"
#include "machine/videocard.h"

namespace {

constexpr uint16_t kKeyboardDataPort = 0x60;
constexpr uint16_t kDacReadIndexPort = 0x3C7;
constexpr uint16_t kDacWriteIndexPort = 0x3C8;
constexpr uint16_t kDacDataPort = 0x3C9;
constexpr uint32_t kBiosDataArea = 0x400;

constexpr std::array<InterruptHandler, 256> BootVectors() {
  std::array<InterruptHandler, 256> vectors{};
  vectors[kKeyboardVector] = BiosKeyboardHandler;
  return vectors;
}

constinit std::array<InterruptHandler, 256> InterruptVectors = BootVectors();
uint8_t KeyboardLatch = 0;

uint16_t ReadBiosWord(uint32_t address) {
  return static_cast<uint16_t>(ConventionalMemory[address] | (ConventionalMemory[address + 1] << 8));
}

void WriteBiosWord(uint32_t address, uint16_t value) {
  ConventionalMemory[address] = static_cast<uint8_t>(value & 0xFF);
  ConventionalMemory[address + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

InterruptHandler GetInterruptVector(uint8_t vector) { return InterruptVectors[vector]; }

void SetInterruptVector(uint8_t vector, InterruptHandler handler) { InterruptVectors[vector] = handler; }

uint8_t InPort(uint16_t port) {
  switch (port) {
    case kKeyboardDataPort: return KeyboardLatch;
    case kDacWriteIndexPort: return DacWriteIndex();
    case kDacDataPort: return DacReadData();
    default: return 0xFF;
  }
}

void OutPort(uint16_t port, uint8_t value) {
  switch (port) {
    case kDacReadIndexPort: DacSetReadIndex(value); break;
    case kDacWriteIndexPort: DacSetWriteIndex(value); break;
    case kDacDataPort: DacWriteData(value); break;
    default: break;
  }
}

void RaiseKeyboardInterrupt(uint8_t scanByte) {
  KeyboardLatch = scanByte;
  if (InterruptHandler handler = InterruptVectors[kKeyboardVector]) handler();
}

// Stores each make code in the 16-key circular buffer of the BIOS data area as a word with the
// scan code in the high byte (no character translation: nothing in the show reads the characters).
// Break codes and the E0h/E1h prefixes have the top bit set and are not stored.
void BiosKeyboardHandler() {
  const uint8_t scan = InPort(kKeyboardDataPort);
  if (scan >= 0x80) return;
  const uint16_t head = ReadBiosWord(kBiosKeyboardHead);
  const uint16_t tail = ReadBiosWord(kBiosKeyboardTail);
  uint16_t next = static_cast<uint16_t>(tail + 2);
  if (next >= kBiosKeyboardBufferEnd) next = kBiosKeyboardBufferStart;
  if (next == head) return;  // full: the key is dropped (a real BIOS beeps)
  // The offsets are 16-bit, so the slot lies below 10400h: always inside the first megabyte.
  WriteBiosWord(kBiosDataArea + tail, static_cast<uint16_t>(scan << 8));
  WriteBiosWord(kBiosKeyboardTail, next);
}

void ResetInterrupts() {
  InterruptVectors = BootVectors();
  KeyboardLatch = 0;
}
