#pragma once
// What a windowed host needs to turn its input and window into the PC's: host keys as scan-code
// set 1 bytes, the picture's place in a window of any size, and pointer motion in window pixels
// as mickeys of the emulated screen. Kept free of any windowing library so it can be tested.
#include <cstdint>

// A key's set-1 make code; `extended` keys (the grey cursor and page keys, right Ctrl and Alt,
// keypad Enter and slash, ...) are sent after an E0h prefix byte.
struct Set1Key {
  uint8_t make;
  bool extended;
};
inline constexpr uint8_t kSet1Prefix = 0xE0;
inline constexpr uint8_t kSet1Break = 0x80;  // OR-ed into the make code when the key goes up

// The key with USB HID keyboard usage `usage` (page 07h; SDL's scancodes are these numbers).
// Returns false for keys without a plain set-1 code (Print Screen, Pause, media keys).
bool Set1KeyFromUsbUsage(int usage, Set1Key* key);

// The bytes the keyboard sends for `key` going down (or up): the prefix when extended, then the
// make code (or break code). Returns how many of the two bytes were written.
int Set1Bytes(Set1Key key, bool down, uint8_t bytes[2]);

// Where the 320 x 200 picture goes in a window of `width` x `height` pixels: shown at 4:3 like a
// CRT, as large as fits with a whole number of window lines per picture line; in a window
// lower than 200 lines (or too narrow for that), as large as fits at 4:3. Centred.
struct PictureRect {
  int x, y, width, height;
};
PictureRect FitPicture(int width, int height);

// Pointer motion in window pixels to mickeys of the emulated screen (one per picture line),
// keeping what is left over so that slow motion adds up instead of being lost.
struct MotionScaler {
  int64_t remainder = 0;
};
// `windowPixels` of motion over a picture drawn `pictureHeight` window pixels high.
int ScaleMotion(MotionScaler* scaler, int windowPixels, int pictureHeight);

// A key event as the host saw it: the key, down or up, and whether it is the keyboard's
// auto-repeat of a key already down.
struct HostKeyEvent {
  Set1Key key;
  bool down;
  bool repeat;
};

// Keeps a quick tap: when a key goes down and up again between two passes of the show (remote
// desktops, automation tools, macro keys send both at once), the show would never see it down.
// So the release, and whatever follows it of the same key in the same pump, waits for the next
// pump: the key is down for exactly one pass. Events of other keys keep their order.
inline constexpr int kMaxCarriedKeyEvents = 64;
struct TapKeeper {
  HostKeyEvent carried[kMaxCarriedKeyEvents];
  int carriedCount = 0;
};

// One pump's key events `in` (oldest first): writes to `now` the events to deliver in this pump,
// the ones carried from the previous pump first, and keeps back the rest for the next call.
// `now` has room for kMaxCarriedKeyEvents + count events; returns how many were written. When
// more than kMaxCarriedKeyEvents would wait, the excess is delivered now rather than lost.
int SplitKeyTaps(TapKeeper* keeper, const HostKeyEvent* in, int count, HostKeyEvent* now);
