// Host keys as set-1 scan codes, the picture's place in a window, pointer motion as mickeys.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <vector>

#include "host/hostinput.h"

namespace {

// One expected conversion from a USB usage to a set-1 key. Several rows share a make code and
// differ only in extended, such as Up and KP8, both 48h, so the flag is as much a part of the
// key's identity as the code. The name serves only the failure messages.
struct KeyCase {
  const char* name;
  int usage;  // USB HID keyboard page
  uint8_t make;
  bool extended;
};

// Set-1 codes of the IBM keyboard for the keys the show and its viewer use.
constexpr KeyCase kKeys[] = {
    {"Escape", 0x29, 0x01, false},   {"Enter", 0x28, 0x1C, false},    {"Space", 0x2C, 0x39, false},
    {"F1", 0x3A, 0x3B, false},       {"F8", 0x41, 0x42, false},       {"F10", 0x43, 0x44, false},
    {"F11", 0x44, 0x57, false},      {"F12", 0x45, 0x58, false},      {"Up", 0x52, 0x48, true},
    {"Down", 0x51, 0x50, true},      {"Left", 0x50, 0x4B, true},      {"Right", 0x4F, 0x4D, true},
    {"Home", 0x4A, 0x47, true},      {"End", 0x4D, 0x4F, true},       {"PageUp", 0x4B, 0x49, true},
    {"PageDown", 0x4E, 0x51, true},  {"Insert", 0x49, 0x52, true},    {"Delete", 0x4C, 0x53, true},
    {"KP1", 0x59, 0x4F, false},      {"KP2", 0x5A, 0x50, false},      {"KP3", 0x5B, 0x51, false},
    {"KP4", 0x5C, 0x4B, false},      {"KP5", 0x5D, 0x4C, false},      {"KP6", 0x5E, 0x4D, false},
    {"KP7", 0x5F, 0x47, false},      {"KP8", 0x60, 0x48, false},      {"KP9", 0x61, 0x49, false},
    {"KP0", 0x62, 0x52, false},      {"KPEnter", 0x58, 0x1C, true},   {"KPSlash", 0x54, 0x35, true},
    {"LeftCtrl", 0xE0, 0x1D, false}, {"RightCtrl", 0xE4, 0x1D, true}, {"LeftAlt", 0xE2, 0x38, false},
    {"RightAlt", 0xE6, 0x38, true},  {"LeftShift", 0xE1, 0x2A, false}, {"Backspace", 0x2A, 0x0E, false},
    {"Tab", 0x2B, 0x0F, false},      {"Digit1", 0x1E, 0x02, false},   {"Digit0", 0x27, 0x0B, false},
};

TEST(HostKeys, NamedKeysHaveTheirSet1Codes) {
  for (const KeyCase& c : kKeys) {
    // Starts with a make code that no row uses and the opposite flag, so both fields must really
    // be written.
    Set1Key key{0xAA, !c.extended};
    ASSERT_TRUE(Set1KeyFromUsbUsage(c.usage, &key)) << c.name;
    EXPECT_EQ(key.make, c.make) << c.name;
    EXPECT_EQ(key.extended, c.extended) << c.name;
  }
}

TEST(HostKeys, LettersFollowTheRowsOfTheKeyboard) {
  // Set 1 numbers the letter keys along the rows: Q..P from 10h, A..L from 1Eh, Z..M from 2Ch.
  const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  const uint8_t rowStarts[] = {0x10, 0x1E, 0x2C};
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; rows[row][i] != '\0'; ++i) {
      Set1Key key{};
      // Usages are alphabetical while make codes follow the rows, so no single offset links them.
      // S has usage 04h + 18 = 16h, and as the second key of the row starting at 1Eh it must give
      // 1Fh.
      const int usage = 0x04 + (rows[row][i] - 'A');  // usages 04h..1Dh are A..Z
      ASSERT_TRUE(Set1KeyFromUsbUsage(usage, &key)) << rows[row][i];
      EXPECT_EQ(key.make, rowStarts[row] + i) << rows[row][i];
      EXPECT_FALSE(key.extended);
    }
  }
}

TEST(HostKeys, KeysWithoutAPlainCodeAreRefused) {
  // Print Screen and Pause send longer sequences in set 1, which one make code and one prefix flag
  // cannot describe. The negative and very large values check that the range is tested before any
  // lookup.
  for (int usage : {-1, 0, 1, 3, 0x46 /* Print Screen */, 0x48 /* Pause */, 0x7F, 0xE8, 300, INT_MAX}) {
    Set1Key key{0x12, false};
    EXPECT_FALSE(Set1KeyFromUsbUsage(usage, &key)) << usage;
    EXPECT_EQ(key.make, 0x12);
  }
}

TEST(HostKeys, NoTwoPlainKeysShareACodeExceptTheBackslashPair) {
  // The prefix flag belongs in the set's key: Enter and keypad Enter are both 1Ch and would
  // otherwise count as duplicates.
  std::set<std::pair<uint8_t, bool>> seen;
  int duplicates = 0;
  for (int usage = 0; usage < 256; ++usage) {
    Set1Key key{};
    if (!Set1KeyFromUsbUsage(usage, &key)) continue;
    // Bit 7 marks a release in set 1, so a make code has to leave it clear, or pressing the key
    // would read as letting another one go.
    EXPECT_LT(key.make, 0x80) << usage;
    if (!seen.insert({key.make, key.extended}).second) ++duplicates;
  }
  EXPECT_EQ(duplicates, 1);  // the ISO key beside Enter is the US backslash key
}

TEST(HostKeys, BytesForDownAndUp) {
  uint8_t bytes[2] = {};
  // The return value is the number of bytes to send: two with the E0h prefix, one without. The
  // prefix goes before the release as well as the press, and a release is the make code with 80h
  // added, so 48h becomes C8h.
  ASSERT_EQ(Set1Bytes(Set1Key{0x48, true}, true, bytes), 2);
  EXPECT_EQ(bytes[0], 0xE0);
  EXPECT_EQ(bytes[1], 0x48);
  ASSERT_EQ(Set1Bytes(Set1Key{0x48, true}, false, bytes), 2);
  EXPECT_EQ(bytes[0], 0xE0);
  EXPECT_EQ(bytes[1], 0xC8);
  ASSERT_EQ(Set1Bytes(Set1Key{0x01, false}, true, bytes), 1);
  EXPECT_EQ(bytes[0], 0x01);
  ASSERT_EQ(Set1Bytes(Set1Key{0x01, false}, false, bytes), 1);
  EXPECT_EQ(bytes[0], 0x81);
}

struct FitCase {
  int width, height;
  PictureRect expected;
};

TEST(PictureFit, WholeLineFactorsAt4To3Centred) {
  // The picture is 200 lines times the largest whole factor that fits, and its width is 4/3 of
  // that height, rounded. For 1920 x 1080 the factor is 5, giving 1000 lines and a width of 1333;
  // the borders are (1920 - 1333) / 2 = 293, with the half dropped, and (1080 - 1000) / 2 = 40.
  // Factor 1 needs 267 x 200; a smaller window gets the largest 4:3 picture instead, and one
  // without area an empty rectangle.
  const FitCase cases[] = {
      {800, 600, {0, 0, 800, 600}},       // factor 3 exactly
      {1067, 800, {0, 0, 1067, 800}},     // factor 4, 800 x 4 / 3 = 1066.7 rounds to 1067
      {960, 720, {80, 60, 800, 600}},     // 720 lines: factor 3 with borders
      {1920, 1080, {293, 40, 1333, 1000}},
      {1000, 1000, {100, 200, 800, 600}}, // factor 5 and 4 are too wide
      {2000, 400, {733, 0, 533, 400}},
      {300, 200, {16, 0, 267, 200}},
      {200, 200, {0, 25, 200, 150}},      // too narrow for a whole factor: the largest 4:3
      {320, 150, {60, 0, 200, 150}},      // too low for a whole factor
      {0, 0, {0, 0, 0, 0}},
      {-5, 100, {0, 0, 0, 0}},
  };
  for (const FitCase& c : cases) {
    const PictureRect r = FitPicture(c.width, c.height);
    EXPECT_EQ(r.x, c.expected.x) << c.width << "x" << c.height;
    EXPECT_EQ(r.y, c.expected.y) << c.width << "x" << c.height;
    EXPECT_EQ(r.width, c.expected.width) << c.width << "x" << c.height;
    EXPECT_EQ(r.height, c.expected.height) << c.width << "x" << c.height;
  }
}

TEST(PictureFit, AlwaysInsideTheWindow) {
  // The grid starts at 1 x 1, so it covers windows below factor 1 as well as those with borders.
  // Width and offset are rounded separately, which is why their sum is checked against the window.
  for (int w = 1; w < 2100; w += 37) {
    for (int h = 1; h < 1300; h += 29) {
      const PictureRect r = FitPicture(w, h);
      ASSERT_GE(r.x, 0);
      ASSERT_GE(r.y, 0);
      ASSERT_LE(r.x + r.width, w) << w << "x" << h;
      ASSERT_LE(r.y + r.height, h) << w << "x" << h;
    }
  }
}

TEST(PointerMotion, SlowMotionAddsUp) {
  // The scaler carries the part of the motion that has not yet made a mickey. At three pixels a
  // mickey, the call with 7 returns 2 and keeps one pixel for the next call.
  MotionScaler scaler;
  // 600 window lines for 200 picture lines: three pixels a mickey.
  EXPECT_EQ(ScaleMotion(&scaler, 1, 600), 0);
  EXPECT_EQ(ScaleMotion(&scaler, 1, 600), 0);
  EXPECT_EQ(ScaleMotion(&scaler, 1, 600), 1);
  EXPECT_EQ(ScaleMotion(&scaler, 7, 600), 2);
  EXPECT_EQ(ScaleMotion(&scaler, 2, 600), 1);  // 1 left over + 2 = 3
  // Two pixels back are two thirds of a mickey, cut toward zero and kept as a negative remainder.
  // Rounding down would return -1 here, and the motion back would not cancel.
  EXPECT_EQ(ScaleMotion(&scaler, -2, 600), 0);
  EXPECT_EQ(ScaleMotion(&scaler, 2, 600), 0);  // back and forth cancels
  EXPECT_EQ(ScaleMotion(&scaler, -3, 600), -1);
  EXPECT_EQ(ScaleMotion(&scaler, 5, 0), 0);  // no picture, no motion
}

TEST(PointerMotion, TotalsMatchTheWholeMotionScaled) {
  // The fixed seed gives the same motions on every run.
  std::mt19937 random(98);
  for (int height : {150, 200, 400, 600, 733, 1000}) {
    MotionScaler scaler;
    long long pixels = 0, mickeys = 0;
    for (int i = 0; i < 2000; ++i) {
      const int motion = static_cast<int>(random() % 9);
      pixels += motion;
      mickeys += ScaleMotion(&scaler, motion, height);
    }
    // The separately cut results add up to the once-cut total only if no remainder is lost between
    // calls. Motions are 0 to 8, never negative, so the division here simply rounds down. At
    // height 150 there are more mickeys than pixels: 8 pixels give 1600 / 150, so 10.
    EXPECT_EQ(mickeys, pixels * 200 / height) << height;
  }
}

TEST(PointerMotion, HugeMotionIsClampedNotOverflowed) {
  MotionScaler scaler;
  // At height 1 a pixel is 200 mickeys, so the true result does not fit an int and is held at its
  // limit. The negative case uses a scaler of its own, so that nothing carried from this call can
  // affect it.
  EXPECT_EQ(ScaleMotion(&scaler, INT_MAX, 1), INT_MAX);
  MotionScaler other;
  EXPECT_EQ(ScaleMotion(&other, INT_MIN, 1), INT_MIN);
}

}  // namespace

// ---- Quick taps kept for one pass ----

namespace {

constexpr Set1Key kDown{0x50, true};
constexpr Set1Key kF3{0x3D, false};
constexpr Set1Key kKeypad2{0x50, false};  // same make code as Down, without the prefix

HostKeyEvent Press(Set1Key key) { return {key, true, false}; }
// An auto-repeat is a down event with the repeat flag set. The flag matters to the keeper: a
// release after a fresh press in the same pump is held back, one after a repeat is not.
HostKeyEvent Repeat(Set1Key key) { return {key, true, true}; }
HostKeyEvent Release(Set1Key key) { return {key, false, false}; }

bool Same(const HostKeyEvent& a, const HostKeyEvent& b) {
  return a.key.make == b.key.make && a.key.extended == b.key.extended && a.down == b.down &&
         a.repeat == b.repeat;
}

// Feeds one pump and returns what it delivers.
std::vector<HostKeyEvent> Pump(TapKeeper* keeper, std::vector<HostKeyEvent> in) {
  // A pump can deliver everything that just arrived plus everything carried from before, so the
  // output needs room for both. It is cut to the returned count afterwards.
  std::vector<HostKeyEvent> out(in.size() + kMaxCarriedKeyEvents);
  const int n = SplitKeyTaps(keeper, in.data(), static_cast<int>(in.size()), out.data());
  out.resize(static_cast<size_t>(n));
  return out;
}

void ExpectEvents(const std::vector<HostKeyEvent>& got, const std::vector<HostKeyEvent>& want,
                  const char* what) {
  // Stops this helper before the loop could index past the end of the shorter list.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(Same(got[i], want[i])) << what << " event " << i;
}

}  // namespace

// A release that arrives in the same pump as its press waits for the next pump, so the key is down
// for one pass. Later events of that key wait behind it, while other keys go through. In the
// double tap, the first pump delivers a press and carries three events; the second delivers the
// release and the new press, and holds the last release because its press has only just gone out;
// the third delivers that one.
TEST(KeyTaps, PumpsOfATapHeldAndRepeatedKeys) {
  struct Case {
    const char* name;
    std::vector<std::vector<HostKeyEvent>> pumps;     // what arrives before each pump
    std::vector<std::vector<HostKeyEvent>> delivered;  // what each pump delivers
  };
  const Case cases[] = {
      {"a tap in one pump is down for one pass",
       {{Press(kF3), Release(kF3)}, {}, {}},
       {{Press(kF3)}, {Release(kF3)}, {}}},
      {"a held key is unchanged",
       {{Press(kDown)}, {Repeat(kDown)}, {Release(kDown)}},
       {{Press(kDown)}, {Repeat(kDown)}, {Release(kDown)}}},
      {"auto-repeat then release in one pump goes through",
       {{Press(kDown)}, {Repeat(kDown), Repeat(kDown), Release(kDown)}},
       {{Press(kDown)}, {Repeat(kDown), Repeat(kDown), Release(kDown)}}},
      {"other keys keep their order around a kept release",
       {{Press(kF3), Release(kF3), Press(kDown)}, {Release(kDown)}},
       {{Press(kF3), Press(kDown)}, {Release(kF3), Release(kDown)}}},
      {"a double tap gives two passes down",
       {{Press(kF3), Release(kF3), Press(kF3), Release(kF3)}, {}, {}},
       {{Press(kF3)}, {Release(kF3), Press(kF3)}, {Release(kF3)}}},
      {"the grey key and the keypad key with the same code are different keys",
       {{Press(kDown), Release(kKeypad2)}, {}},
       {{Press(kDown), Release(kKeypad2)}, {}}},
      {"a tap the next pump also taps",
       {{Press(kF3), Release(kF3)}, {Press(kDown), Release(kDown)}, {}},
       {{Press(kF3)}, {Release(kF3), Press(kDown)}, {Release(kDown)}}},
  };
  for (const Case& c : cases) {
    // A new keeper for each case, kept across its pumps because the carried events live in it.
    TapKeeper keeper;
    for (size_t p = 0; p < c.pumps.size(); ++p) {
      ExpectEvents(Pump(&keeper, c.pumps[p]), c.delivered[p], c.name);
    }
    // An event still carried here would be a release the show never got, leaving the key down.
    EXPECT_EQ(keeper.carriedCount, 0) << c.name;
  }
}

// More waiting events than the keeper holds: nothing is lost, the excess goes through at once,
// and the kept ones drain, each pump letting one tap's release through.
TEST(KeyTaps, OverflowDeliversRatherThanLoses) {
  TapKeeper keeper;
  std::vector<HostKeyEvent> in{Press(kF3)};
  // The first press is followed by alternating releases and presses of the same key, so everything
  // after it has to wait. Ten events more than the keeper can hold arrive, and the first pump
  // delivers those ten and the first press, 11 in all.
  for (int i = 0; i < kMaxCarriedKeyEvents + 10; ++i) in.push_back(i % 2 == 0 ? Release(kF3) : Press(kF3));
  size_t delivered = Pump(&keeper, in).size();
  EXPECT_EQ(keeper.carriedCount, kMaxCarriedKeyEvents);
  EXPECT_EQ(delivered, in.size() - kMaxCarriedKeyEvents);
  // The limit of 100 pumps makes a keeper that never empties fail the check below instead of
  // looping forever.
  for (int pump = 0; pump < 100 && keeper.carriedCount > 0; ++pump) delivered += Pump(&keeper, {}).size();
  EXPECT_EQ(keeper.carriedCount, 0);
  // Equal totals show that no event was dropped or delivered twice; the order is not checked here.
  EXPECT_EQ(delivered, in.size());
}
