// Browser keys (the DOM's key names) as the show's scan codes, and wheel deltas as notches.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "host/browserinput.h"
#include "host/hostinput.h"

namespace {

// One row of the table: a DOM key name and the set-1 code it has to end up as. The name is
// converted in two steps, first to a USB usage and then to a Set1Key, so a row exercises both
// conversions together.
struct DomKeyCase {
  const char* code;  // KeyboardEvent.code
  uint8_t make;      // the set-1 make code the show's keyboard handler sees
  bool extended;     // sent after E0h
};

// Every key the show reads, with the keypad keys that share their entries, and a few others.
constexpr DomKeyCase kShowKeys[] = {
    {"Escape", 0x01, false},   {"F1", 0x3B, false},       {"F2", 0x3C, false},      {"F3", 0x3D, false},
    {"F4", 0x3E, false},       {"F5", 0x3F, false},       {"F6", 0x40, false},      {"F7", 0x41, false},
    {"F8", 0x42, false},       {"Home", 0x47, true},      {"Numpad7", 0x47, false}, {"ArrowUp", 0x48, true},
    {"Numpad8", 0x48, false},  {"PageUp", 0x49, true},    {"Numpad9", 0x49, false}, {"End", 0x4F, true},
    {"Numpad1", 0x4F, false},  {"ArrowDown", 0x50, true}, {"Numpad2", 0x50, false}, {"PageDown", 0x51, true},
    {"Numpad3", 0x51, false},  {"ArrowLeft", 0x4B, true}, {"ArrowRight", 0x4D, true}, {"Numpad0", 0x52, false},
    {"NumpadEnter", 0x1C, true}, {"Enter", 0x1C, false},  {"Space", 0x39, false},   {"F11", 0x57, false},
    {"F12", 0x58, false},      {"KeyQ", 0x10, false},     {"KeyA", 0x1E, false},    {"KeyZ", 0x2C, false},
    {"KeyM", 0x32, false},     {"Digit1", 0x02, false},   {"Digit9", 0x0A, false},  {"Digit0", 0x0B, false},
    {"Tab", 0x0F, false},      {"ControlLeft", 0x1D, false}, {"ControlRight", 0x1D, true},
    {"AltRight", 0x38, true},  {"IntlBackslash", 0x56, false},
};

TEST(BrowserKeys, DomNamesGiveTheShowsScanCodes) {
  for (const DomKeyCase& c : kShowKeys) {
    int usage = -1;
    ASSERT_TRUE(UsbUsageFromDomCode(c.code, &usage)) << c.code;
    // Both fields start out different from what the row expects: no row has make code 0xAA, and
    // extended is the opposite of the wanted flag. A conversion that returned true without writing
    // either field would therefore not pass.
    Set1Key key{0xAA, !c.extended};
    ASSERT_TRUE(Set1KeyFromUsbUsage(usage, &key)) << c.code;
    EXPECT_EQ(key.make, c.make) << c.code;
    EXPECT_EQ(key.extended, c.extended) << c.code;
  }
}

// `prefix` followed by `number` in decimal.
std::string Named(const char* prefix, int number) {
  std::string name(prefix);
  name.append(std::to_string(number));
  return name;
}

TEST(BrowserKeys, EveryLetterDigitAndFunctionKeyIsKnown) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    int usage = 0;
    std::string name("Key");
    name.push_back(letter);
    ASSERT_TRUE(UsbUsageFromDomCode(name, &usage)) << letter;
    // Letter usages run alphabetically from 04h, so KeyQ, 16 letters after A, gives 14h. The
    // keyboard-row order of set 1 comes in at the second conversion, not here.
    EXPECT_EQ(usage, 0x04 + (letter - 'A'));
  }
  for (int n = 1; n <= 12; ++n) {
    int usage = 0;
    ASSERT_TRUE(UsbUsageFromDomCode(Named("F", n), &usage)) << n;
    EXPECT_EQ(usage, 0x3A + n - 1);
  }
  // Zero is left out because its usage follows nine's instead of preceding one's. The formula used
  // here would give 1Dh for Digit0, which is the usage of Z.
  for (int n = 1; n <= 9; ++n) {
    int digit = 0, keypad = 0;
    ASSERT_TRUE(UsbUsageFromDomCode(Named("Digit", n), &digit)) << n;
    ASSERT_TRUE(UsbUsageFromDomCode(Named("Numpad", n), &keypad)) << n;
    EXPECT_EQ(digit, 0x1E + n - 1);
    EXPECT_EQ(keypad, 0x59 + n - 1);
  }
}

TEST(BrowserKeys, NamesWithoutAKeyAreRefused) {
  // The name has to match as a whole: bare prefixes, wrong case, leading zeros, trailing
  // characters and numbers out of range are all refused. The last name holds a number too big for
  // a 32-bit int, so a wrapped value must not pass as a function key.
  for (const char* code : {"", "Key", "Keya", "KeyAB", "F", "F0", "F13", "F01", "F1x", "Digit", "Digit10",
                           "Digit01", "Numpad", "Numpad10", "NumpadEqual", "Unidentified", "escape", "Fn",
                           "AudioVolumeUp", "F99999999999"}) {
    int usage = -7;
    EXPECT_FALSE(UsbUsageFromDomCode(code, &usage)) << code;
    // A refused name leaves the caller's variable as it was.
    EXPECT_EQ(usage, -7) << code;
  }
}

TEST(BrowserWheel, NotchesInEachDeltaMode) {
  // One accumulator serves all three modes, so the remainder is kept in notches, not in pixels or
  // lines. A notch is 100 pixels, 3 lines or 1 page, and each delta here is a whole number of
  // notches, which leaves nothing pending.
  WheelNotches wheel;
  EXPECT_EQ(TakeWheelNotches(&wheel, 100.0, kDomDeltaPixel), 1);  // Chromium's notch
  EXPECT_EQ(TakeWheelNotches(&wheel, -300.0, kDomDeltaPixel), -3);
  EXPECT_EQ(TakeWheelNotches(&wheel, 3.0, kDomDeltaLine), 1);  // Firefox's notch
  EXPECT_EQ(TakeWheelNotches(&wheel, -6.0, kDomDeltaLine), -2);
  EXPECT_EQ(TakeWheelNotches(&wheel, 2.0, kDomDeltaPage), 2);
  EXPECT_EQ(wheel.pending, 0.0);
}

TEST(BrowserWheel, SmallDeltasAddUpAndKeepTheirSign) {
  WheelNotches wheel;
  int total = 0;
  // Each step is 0.125 of a notch, which a double holds exactly, so every eighth call returns 1
  // and 40 calls give exactly 5.
  for (int i = 0; i < 40; ++i) total += TakeWheelNotches(&wheel, 12.5, kDomDeltaPixel);  // a touchpad
  EXPECT_EQ(total, 5);
  // Pending is now -0.6. Whole notches are taken by cutting toward zero; rounding down would
  // already give -1 here.
  EXPECT_EQ(TakeWheelNotches(&wheel, -60.0, kDomDeltaPixel), 0);
  EXPECT_EQ(TakeWheelNotches(&wheel, -60.0, kDomDeltaPixel), -1);  // -120 in all
  // Tenths have no exact binary form, hence the tolerance. The next call adds 0.2 and cancels the
  // remainder without producing a notch.
  EXPECT_NEAR(wheel.pending, -0.2, 1e-12);
  EXPECT_EQ(TakeWheelNotches(&wheel, 20.0, kDomDeltaPixel), 0);
  EXPECT_NEAR(wheel.pending, 0.0, 1e-12);
}

TEST(BrowserWheel, UnusableDeltasAreDroppedAndHugeOnesBounded) {
  WheelNotches wheel;
  EXPECT_EQ(TakeWheelNotches(&wheel, 50.0, kDomDeltaPixel), 0);
  EXPECT_EQ(TakeWheelNotches(&wheel, std::numeric_limits<double>::quiet_NaN(), kDomDeltaPixel), 0);
  EXPECT_EQ(TakeWheelNotches(&wheel, std::numeric_limits<double>::infinity(), kDomDeltaLine), 0);
  EXPECT_EQ(TakeWheelNotches(&wheel, 100.0, 3), 0);  // no such mode
  EXPECT_EQ(TakeWheelNotches(&wheel, 100.0, -1), 0);
  EXPECT_DOUBLE_EQ(wheel.pending, 0.5);  // what came before is kept
  EXPECT_EQ(TakeWheelNotches(&wheel, 1e300, kDomDeltaPixel), 1000);
  // The excess of the huge delta before this one is dropped, not carried over. Had it stayed
  // pending, the two would cancel and this call would not reach -1000.
  EXPECT_EQ(TakeWheelNotches(&wheel, -1e300, kDomDeltaPixel), -1000);
}

}  // namespace
