// The mouse driver's counters: wide while motion adds up, 16-bit when read, zero after a read.
#include <gtest/gtest.h>

#include <climits>

#include "machine/mouse.h"

namespace {

// Motion is added to the mouse driver's two counters and read back as a pair, to check summing,
// clamping, zeroing and the absent device. ResetMouse runs on both sides of each test, so neither
// counts nor a removed pointer device carry over.
class Mouse : public ::testing::Test {
 protected:
  void SetUp() override { ResetMouse(); }
  void TearDown() override { ResetMouse(); }
  static std::pair<int, int> Read() {
    // Neither start value is an expected result, so an output left unwritten would show.
    int16_t h = 123, v = 456;
    MouseReadMotion(&h, &v);
    return {h, v};
  }
};

TEST_F(Mouse, PresentByDefaultAndResetClearsTheCounters) {
  MouseAddMotion(5, 6);
  EXPECT_EQ(MouseReset(), 0xFFFF);
  EXPECT_EQ(Read(), std::make_pair(0, 0));
}

TEST_F(Mouse, MotionAddsUpAndReadingZeroesIt) {
  MouseAddMotion(3, -1);
  MouseAddMotion(-1, 5);
  MouseAddMotion(0, 3);
  EXPECT_EQ(Read(), std::make_pair(2, 7));
  EXPECT_EQ(Read(), std::make_pair(0, 0));
}

struct ClampCase {
  std::vector<int> motions;
  int expected;
};

TEST_F(Mouse, ReadsClampToSixteenBitsAndCountersNeverOverflow) {
  const ClampCase cases[] = {
      {{32767}, 32767},           {{32768}, 32767},         {{-32768}, -32768},        {{-32769}, -32768},
      {{40000, -10000}, 30000},   {{INT_MAX, INT_MAX}, 32767}, {{INT_MIN, INT_MIN}, -32768},
      {{INT_MAX, INT_MAX, INT_MIN}, -1},  // the counter held INT32_MAX, then the minimum was added
  };
  // Each case runs on both axes; the first read zeroes the counter for the second. 40000 - 10000
  // must give 30000: clamping at the add instead of at the read would give 32767 - 10000 = 22767.
  for (const ClampCase& c : cases) {
    for (int m : c.motions) MouseAddMotion(m, 0);
    EXPECT_EQ(Read(), std::make_pair(c.expected, 0));
    for (int m : c.motions) MouseAddMotion(0, m);
    EXPECT_EQ(Read(), std::make_pair(0, c.expected));
  }
}

TEST_F(Mouse, WithoutAPointerDeviceNothingCounts) {
  SetMousePresent(false);
  EXPECT_EQ(MouseReset(), 0);
  MouseAddMotion(10, 10);
  EXPECT_EQ(Read(), std::make_pair(0, 0));
  SetMousePresent(true);
  EXPECT_EQ(MouseReset(), 0xFFFF);
  MouseAddMotion(0, kMickeysPerWheelNotch);
  EXPECT_EQ(Read(), std::make_pair(0, kMickeysPerWheelNotch));
}

}  // namespace
