// The mouse driver's motion counters. The host adds motion at any rate; the show reads it once
// a frame, so the counters are wider than the 16-bit values int 33h function 0Bh returns.
#include "machine/mouse.h"

#include <cstdint>
#include <limits>

namespace {

struct MouseState {
  bool present = true;
  int32_t horizontal = 0;
  int32_t vertical = 0;
};

constinit MouseState Mouse;

int32_t AddClamped(int32_t counter, int motion) {
  const int64_t sum = int64_t{counter} + motion;
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

int16_t ClampToInt16(int32_t value) {
  if (value > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (value < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(value);
}

}  // namespace

uint16_t MouseReset() {
  Mouse.horizontal = 0;
  Mouse.vertical = 0;
  return Mouse.present ? 0xFFFF : 0;
}

void MouseReadMotion(int16_t* horizontal, int16_t* vertical) {
  *horizontal = Mouse.present ? ClampToInt16(Mouse.horizontal) : int16_t{0};
  *vertical = Mouse.present ? ClampToInt16(Mouse.vertical) : int16_t{0};
  Mouse.horizontal = 0;
  Mouse.vertical = 0;
}

void MouseAddMotion(int horizontal, int vertical) {
  if (!Mouse.present) return;  // no driver, nothing counts
  Mouse.horizontal = AddClamped(Mouse.horizontal, horizontal);
  Mouse.vertical = AddClamped(Mouse.vertical, vertical);
}

void SetMousePresent(bool present) {
  Mouse.present = present;
  Mouse.horizontal = 0;
  Mouse.vertical = 0;
}

void ResetMouse() { Mouse = MouseState{}; }
