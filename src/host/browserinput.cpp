// Browser keys and wheel as the emulated PC's host sees them.
#include "host/browserinput.h"

#include <cmath>

namespace {

struct DomCodeUsage {
  std::string_view code;
  int usage;
};

// The DOM's names of the physical keys (UI Events KeyboardEvent code values) with their USB
// HID usages, as the keyboard reports them. The numbered runs (letters, digits, F keys, keypad
// digits) are handled in UsbUsageFromDomCode.
constexpr DomCodeUsage kNamedKeys[] = {
    {"Enter", 0x28},          {"Escape", 0x29},         {"Backspace", 0x2A},     {"Tab", 0x2B},
    {"Space", 0x2C},          {"Minus", 0x2D},          {"Equal", 0x2E},         {"BracketLeft", 0x2F},
    {"BracketRight", 0x30},   {"Backslash", 0x31},      {"IntlHash", 0x32},      {"Semicolon", 0x33},
    {"Quote", 0x34},          {"Backquote", 0x35},      {"Comma", 0x36},         {"Period", 0x37},
    {"Slash", 0x38},          {"CapsLock", 0x39},       {"PrintScreen", 0x46},   {"ScrollLock", 0x47},
    {"Pause", 0x48},          {"Insert", 0x49},         {"Home", 0x4A},          {"PageUp", 0x4B},
    {"Delete", 0x4C},         {"End", 0x4D},            {"PageDown", 0x4E},      {"ArrowRight", 0x4F},
    {"ArrowLeft", 0x50},      {"ArrowDown", 0x51},      {"ArrowUp", 0x52},       {"NumLock", 0x53},
    {"NumpadDivide", 0x54},   {"NumpadMultiply", 0x55}, {"NumpadSubtract", 0x56}, {"NumpadAdd", 0x57},
    {"NumpadEnter", 0x58},    {"Numpad0", 0x62},        {"NumpadDecimal", 0x63}, {"IntlBackslash", 0x64},
    {"ContextMenu", 0x65},    {"ControlLeft", 0xE0},    {"ShiftLeft", 0xE1},     {"AltLeft", 0xE2},
    {"MetaLeft", 0xE3},       {"OSLeft", 0xE3},         {"ControlRight", 0xE4},  {"ShiftRight", 0xE5},
    {"AltRight", 0xE6},       {"MetaRight", 0xE7},      {"OSRight", 0xE7},
};

// The show's keys (its keys in the README), by DOM name: ShowDomKeys.
constexpr std::string_view kShowKeys[] = {
    "Escape",    "F1",      "F2",       "F3",      "F4",      "F5",      "F6",
    "F7",        "F8",      "ArrowUp",  "ArrowDown", "PageUp", "PageDown", "Home",
    "End",       "Numpad1", "Numpad2",  "Numpad3", "Numpad7", "Numpad8", "Numpad9",
};

// `text` is `prefix` followed by a decimal number from `first` to `last` without leading zeros.
bool NumberedName(std::string_view text, std::string_view prefix, int first, int last, int* number) {
  if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix) return false;
  const std::string_view digits = text.substr(prefix.size());
  if (digits.size() > 2 || (digits.size() > 1 && digits[0] == '0')) return false;
  int value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < first || value > last) return false;
  *number = value;
  return true;
}

}  // namespace

bool UsbUsageFromDomCode(std::string_view code, int* usage) {
  // "KeyA".."KeyZ": usages 04h..1Dh.
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
    *usage = 0x04 + (code[3] - 'A');
    return true;
  }
  int number = 0;
  // "Digit1".."Digit9" are 1Eh..26h, "Digit0" 27h: the top row as it runs.
  if (NumberedName(code, "Digit", 0, 9, &number)) {
    *usage = number == 0 ? 0x27 : 0x1E + number - 1;
    return true;
  }
  // "F1".."F12": 3Ah..45h.
  if (NumberedName(code, "F", 1, 12, &number)) {
    *usage = 0x3A + number - 1;
    return true;
  }
  // "Numpad1".."Numpad9": 59h..61h ("Numpad0" is in the table, after them).
  if (NumberedName(code, "Numpad", 1, 9, &number)) {
    *usage = 0x59 + number - 1;
    return true;
  }
  for (const DomCodeUsage& key : kNamedKeys) {
    if (key.code == code) {
      *usage = key.usage;
      return true;
    }
  }
  return false;
}

std::span<const std::string_view> ShowDomKeys() { return kShowKeys; }

int TakeWheelNotches(WheelNotches* wheel, double deltaY, int deltaMode) {
  double perNotch = 0.0;
  switch (deltaMode) {
    case kDomDeltaPixel: perNotch = kDomPixelsPerNotch; break;
    case kDomDeltaLine: perNotch = kDomLinesPerNotch; break;
    case kDomDeltaPage: perNotch = 1.0; break;
    default: return 0;
  }
  if (!std::isfinite(deltaY)) return 0;
  // A thousand notches at once is past any wheel; the bound keeps the mickeys within int.
  constexpr double kMostNotches = 1000.0;
  double notches = wheel->pending + deltaY / perNotch;
  if (notches > kMostNotches) notches = kMostNotches;
  if (notches < -kMostNotches) notches = -kMostNotches;
  const double whole = std::trunc(notches);
  wheel->pending = notches - whole;
  return static_cast<int>(whole);
}
