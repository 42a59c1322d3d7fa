#pragma once
// The mouse driver (int 33h) as the browser reads it. One mickey is one emulated screen pixel
// of pointer motion; the host adds its motion and wheel through MouseAddMotion.
#include <cstdint>

inline constexpr int kMickeysPerWheelNotch = 24;  // a notch scrolls about as far as a short drag

// Function 0: reset. 0xFFFF when a pointer device is present, 0 when not. Clears the counters.
uint16_t MouseReset();
// Function 0Bh: the motion since the last read, in mickeys, as signed 16-bit counts.
void MouseReadMotion(int16_t* horizontal, int16_t* vertical);

// Host side: motion since the last event (positive is right and down), clamped in the counters.
void MouseAddMotion(int horizontal, int vertical);
void SetMousePresent(bool present);
// Present, counters zero.
void ResetMouse();
