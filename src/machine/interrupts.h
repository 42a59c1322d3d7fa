#pragma once
// Interrupt vectors and I/O ports as the show uses them: vector 9 (the keyboard's hardware
// interrupt), port 60h (the keyboard controller's data byte) and the VGA DAC ports 3C8h/3C9h.
// The layer's own BIOS keyboard handler sits in vector 9 at reset and stores every make code
// in the BIOS keyboard buffer, as the real BIOS does.
#include <cstdint>

using InterruptHandler = void (*)();

inline constexpr uint8_t kKeyboardVector = 9;

// DOS int 21h functions 35h and 25h, as the extender offers them to protected-mode programs.
InterruptHandler GetInterruptVector(uint8_t vector);
void SetInterruptVector(uint8_t vector, InterruptHandler handler);

// Port I/O. Port 60h reads the byte latched by the last keyboard interrupt; 3C8h/3C9h reach
// the video card's DAC. Other ports read 0FFh and ignore writes.
uint8_t InPort(uint16_t port);
void OutPort(uint16_t port, uint8_t value);

// A keyboard interrupt: latch `scanByte` at port 60h and enter the handler in vector 9.
// Only ever called on the main thread (by the host's event pump and by tests).
void RaiseKeyboardInterrupt(uint8_t scanByte);

// The BIOS handler that sits in vector 9 at reset.
void BiosKeyboardHandler();

// Vector 9 back to the BIOS handler, port latch cleared.
void ResetInterrupts();
