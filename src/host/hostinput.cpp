// Host keys, window geometry and pointer motion as the emulated PC sees them.
#include "host/hostinput.h"

#include <array>

namespace {

constexpr Set1Key kNoKey{0, false};

// Indexed by USB HID usage (keyboard page): the set-1 make code and whether E0h precedes it.
constexpr std::array<Set1Key, 232> BuildUsageTable() {
  std::array<Set1Key, 232> table{};
  auto plain = [&table](int usage, uint8_t make) { table[static_cast<std::size_t>(usage)] = Set1Key{make, false}; };
  auto grey = [&table](int usage, uint8_t make) { table[static_cast<std::size_t>(usage)] = Set1Key{make, true}; };
  // Letters: usages 04h..1Dh are A..Z; set 1 numbers the keys by their place on the rows.
  constexpr uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  for (int i = 0; i < 26; ++i) plain(0x04 + i, kLetters[i]);
  // Digits 1..9, 0 (usages 1Eh..27h) are 02h..0Bh along the top row.
  for (int i = 0; i < 10; ++i) plain(0x1E + i, static_cast<uint8_t>(0x02 + i));
  plain(0x28, 0x1C);  // Enter
  plain(0x29, 0x01);  // Escape
  plain(0x2A, 0x0E);  // Backspace
  plain(0x2B, 0x0F);  // Tab
  plain(0x2C, 0x39);  // Space
  plain(0x2D, 0x0C);  // - _
  plain(0x2E, 0x0D);  // = +
  plain(0x2F, 0x1A);  // [ {
  plain(0x30, 0x1B);  // ] }
  plain(0x31, 0x2B);  // backslash
  plain(0x32, 0x2B);  // the ISO key left of Enter sits where backslash is
  plain(0x33, 0x27);  // ; :
  plain(0x34, 0x28);  // ' "
  plain(0x35, 0x29);  // ` ~
  plain(0x36, 0x33);  // , <
  plain(0x37, 0x34);  // . >
  plain(0x38, 0x35);  // / ?
  plain(0x39, 0x3A);  // Caps Lock
  for (int i = 0; i < 10; ++i) plain(0x3A + i, static_cast<uint8_t>(0x3B + i));  // F1..F10
  plain(0x44, 0x57);  // F11
  plain(0x45, 0x58);  // F12
  plain(0x47, 0x46);  // Scroll Lock
  grey(0x49, 0x52);   // Insert
  grey(0x4A, 0x47);   // Home
  grey(0x4B, 0x49);   // Page Up
  grey(0x4C, 0x53);   // Delete
  grey(0x4D, 0x4F);   // End
  grey(0x4E, 0x51);   // Page Down
  grey(0x4F, 0x4D);   // Right
  grey(0x50, 0x4B);   // Left
  grey(0x51, 0x50);   // Down
  grey(0x52, 0x48);   // Up
  plain(0x53, 0x45);  // Num Lock
  grey(0x54, 0x35);   // keypad /
  plain(0x55, 0x37);  // keypad *
  plain(0x56, 0x4A);  // keypad -
  plain(0x57, 0x4E);  // keypad +
  grey(0x58, 0x1C);   // keypad Enter
  // Keypad 1..9, 0, . (usages 59h..63h): the keypad keys share their codes with the grey keys
  // drawn on them, without the prefix.
  constexpr uint8_t kKeypad[11] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52, 0x53};
  for (int i = 0; i < 11; ++i) plain(0x59 + i, kKeypad[i]);
  plain(0x64, 0x56);  // the ISO key left of Z
  grey(0x65, 0x5D);   // Menu
  plain(0xE0, 0x1D);  // left Ctrl
  plain(0xE1, 0x2A);  // left Shift
  plain(0xE2, 0x38);  // left Alt
  grey(0xE3, 0x5B);   // left Windows
  grey(0xE4, 0x1D);   // right Ctrl
  plain(0xE5, 0x36);  // right Shift
  grey(0xE6, 0x38);   // right Alt
  grey(0xE7, 0x5C);   // right Windows
  return table;
}

constexpr std::array<Set1Key, 232> kUsageTable = BuildUsageTable();

}  // namespace

bool Set1KeyFromUsbUsage(int usage, Set1Key* key) {
  if (usage < 0 || usage >= static_cast<int>(kUsageTable.size())) return false;
  const Set1Key found = kUsageTable[static_cast<std::size_t>(usage)];
  if (found.make == kNoKey.make) return false;
  *key = found;
  return true;
}

int Set1Bytes(Set1Key key, bool down, uint8_t bytes[2]) {
  int count = 0;
  if (key.extended) bytes[count++] = kSet1Prefix;
  bytes[count++] = down ? key.make : static_cast<uint8_t>(key.make | kSet1Break);
  return count;
}

PictureRect FitPicture(int width, int height) {
  if (width <= 0 || height <= 0) return PictureRect{0, 0, 0, 0};
  // 4:3 from the height, rounded to the nearest pixel: (h * 4 + 1) / 3 in integers.
  auto widthFor = [](int64_t h) { return (h * 4 + 1) / 3; };
  int64_t pictureHeight = height / 200 * 200;  // whole window lines per picture line
  while (pictureHeight > 0 && widthFor(pictureHeight) > width) pictureHeight -= 200;
  int64_t pictureWidth = widthFor(pictureHeight);
  if (pictureHeight == 0) {
    // Too small for a whole factor: the largest 4:3 rectangle inside the window.
    pictureHeight = height;
    pictureWidth = widthFor(pictureHeight);
    if (pictureWidth > width) {
      pictureWidth = width;
      pictureHeight = int64_t{width} * 3 / 4;
    }
  }
  const int w = static_cast<int>(pictureWidth), h = static_cast<int>(pictureHeight);
  return PictureRect{(width - w) / 2, (height - h) / 2, w, h};
}

int ScaleMotion(MotionScaler* scaler, int windowPixels, int pictureHeight) {
  if (pictureHeight <= 0) return 0;
  // Emulated lines = window pixels x 200 / picture height; what division leaves stays for the
  // next motion (truncation toward zero keeps the remainder's sign that of the motion).
  const int64_t scaled = scaler->remainder + int64_t{windowPixels} * 200;
  const int64_t mickeys = scaled / pictureHeight;
  scaler->remainder = scaled - mickeys * pictureHeight;
  if (mickeys > INT32_MAX) return INT32_MAX;
  if (mickeys < INT32_MIN) return INT32_MIN;
  return static_cast<int>(mickeys);
}

namespace {

// The key as one number: make code, and 100h for the grey keys sent after E0h.
int KeyIdentity(Set1Key key) { return key.make | (key.extended ? 0x100 : 0); }

}  // namespace

int SplitKeyTaps(TapKeeper* keeper, const HostKeyEvent* in, int count, HostKeyEvent* now) {
  // Which keys went down afresh in this pump, and which already wait for the next one.
  bool pressedNow[0x200] = {};
  bool waiting[0x200] = {};
  HostKeyEvent carried[kMaxCarriedKeyEvents];
  int carriedCount = 0;
  int written = 0;
  auto take = [&](const HostKeyEvent& event) {
    const int id = KeyIdentity(event.key);
    const bool tapEnds = !event.down && pressedNow[id];
    if ((tapEnds || waiting[id]) && carriedCount < kMaxCarriedKeyEvents) {
      waiting[id] = true;
      carried[carriedCount++] = event;
      return;
    }
    if (event.down && !event.repeat) pressedNow[id] = true;
    now[written++] = event;
  };
  // The events carried from the last pump were kept back from it whole, so they come first.
  const int previous = keeper->carriedCount;
  for (int i = 0; i < previous; ++i) take(keeper->carried[i]);
  for (int i = 0; i < count; ++i) take(in[i]);
  for (int i = 0; i < carriedCount; ++i) keeper->carried[i] = carried[i];
  keeper->carriedCount = carriedCount;
  return written;
}
