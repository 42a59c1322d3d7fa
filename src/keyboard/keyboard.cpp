// The keyboard state and the frame clock.
#include "keyboard/keyboard.h"

#include <cstring>

#include "machine/pcmemory.h"

uint8_t KeyState[kKeyStateSize];
InterruptHandler PreviousKeyboardHandler = nullptr;
std::atomic<int32_t> TickCount{0};

void InstallKeyboardHandler() {
  // Cleared first, before the handler is in place: keys held during start-up do not count.
  std::memset(KeyState, 0, sizeof KeyState);
  PreviousKeyboardHandler = GetInterruptVector(kKeyboardVector);
  SetInterruptVector(kKeyboardVector, KeyboardHandler);
}

void RestoreKeyboardHandler() {
  if (PreviousKeyboardHandler != nullptr) SetInterruptVector(kKeyboardVector, PreviousKeyboardHandler);
  PreviousKeyboardHandler = nullptr;
}

// One port read and one table write, then on to the previous handler, which acknowledges the
// interrupt and stores the key in the BIOS buffer. There is no state for prefix bytes: E0h and
// E1h have the top bit set and clear entries 60h and 61h, and a grey key then lands on the entry
// of the key whose make code it shares.
void KeyboardHandler() {
  const uint8_t byte = InPort(0x60);
  if (byte < 0x80) {
    KeyState[byte] = 1;
  } else {
    KeyState[byte - 0x80] = 0;
  }
  if (PreviousKeyboardHandler != nullptr) PreviousKeyboardHandler();
}

// Head = tail empties the BIOS buffer. Only the low bytes are copied: with the standard buffer
// (offsets 1Eh..3Eh from 400h) the high bytes are 0.
void FlushBiosKeyboardBuffer() {
  uint8_t* tail = LinearPointer(kBiosKeyboardTail, 1);
  uint8_t* head = LinearPointer(kBiosKeyboardHead, 1);
  *head = *tail;
}

void OnTimerTick() { TickCount.fetch_add(1, std::memory_order_relaxed); }

void ResetKeyboard() {
  std::memset(KeyState, 0, sizeof KeyState);
  PreviousKeyboardHandler = nullptr;
  TickCount.store(0);
}
