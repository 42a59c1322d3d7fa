#pragma once
// The keyboard state and the frame clock: KeyState kept by the show's own keyboard interrupt
// handler, TickCount advanced by a callback on the sound system's timer service.
#include <atomic>
#include <cstdint>

#include "machine/interrupts.h"

inline constexpr int kKeyStateSize = 128;
inline constexpr uint8_t kScanEscape = 0x01;
inline constexpr int32_t kFrameClockPeriod = 17045;  // 1193182 / 17045 = 70.0019 ticks a second

// 1 while the key with that set-1 scan code is down. Written only by KeyboardHandler (and cleared
// by InstallKeyboardHandler and the main routine); main thread.
extern uint8_t KeyState[kKeyStateSize];
extern InterruptHandler PreviousKeyboardHandler;
// The frame clock. Written only by OnTimerTick on the timer thread while registered.
extern std::atomic<int32_t> TickCount;

void InstallKeyboardHandler();
void RestoreKeyboardHandler();
void KeyboardHandler();
void FlushBiosKeyboardBuffer();
void OnTimerTick();

// KeyState cleared, no handler installed, TickCount 0.
void ResetKeyboard();
