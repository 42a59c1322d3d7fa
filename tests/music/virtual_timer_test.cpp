// The timer service in virtual time: callbacks at exact frame deadlines, in step with the audio,
// on a sound system set up as the show sets it up (initialised, an output configured).
#include <gtest/gtest.h>

#include <vector>

#include "music/sound.h"
#include "music/virtual/sound_virtual.h"

namespace {

// How many deadlines of a timer (period p, added at frame t0) have passed by frame f: the n-th
// is due once (f - t0) x 1193182 >= n x p x 48000.
uint64_t ExpectedCalls(uint64_t f, uint64_t t0, uint64_t period) {
  return (f - t0) * 1193182 / (period * 48000);
}

int CallsA = 0, CallsB = 0;
std::vector<uint64_t> TimesA;
void CountA() {
  ++CallsA;
  TimesA.push_back(VirtualTimeFrames());
}
void CountB() { ++CallsB; }
void Spare1() {}
void Spare2() {}
void Spare3() {}

class VirtualTimerTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetSoundSystem();
    InitSoundSystem(0);
    ConfigureSoundAutomatically();
    ASSERT_EQ(SoundError, kSoundOk);
    CallsA = CallsB = 0;
    TimesA.clear();
  }
  void TearDown() override { ResetSoundSystem(); }
};

TEST_F(VirtualTimerTest, FrameClockPeriodGives70TicksInASecond) {
  AddTimerCallback(CountA, 17045);
  VirtualAdvanceTime(48000);
  EXPECT_EQ(CallsA, 70);  // 48000 x 1193182 / (17045 x 48000) = 70.0019...
  EXPECT_EQ(static_cast<uint64_t>(CallsA), ExpectedCalls(48000, 0, 17045));
  VirtualAdvanceTime(48000 * 99);
  EXPECT_EQ(CallsA, 7000);  // 100 s: 7000.19 deadlines, no drift
}

// Each callback runs when time has reached its deadline exactly: the time it sees is the first
// frame at which the deadline has passed.
TEST_F(VirtualTimerTest, CallbacksSeeTheirDeadlineFrame) {
  VirtualAdvanceTime(12345);
  AddTimerCallback(CountA, 17045);
  VirtualAdvanceTime(30000);
  ASSERT_FALSE(TimesA.empty());
  for (size_t i = 0; i < TimesA.size(); ++i) {
    const uint64_t n = i + 1;
    const uint64_t due = 12345 + (n * 17045 * 48000 + 1193182 - 1) / 1193182;  // rounded up
    EXPECT_EQ(TimesA[i], due) << "call " << n;
  }
  EXPECT_EQ(TimesA.size(), ExpectedCalls(42345, 12345, 17045));
}

// Advanced in odd steps, frame by frame at first, the count always matches the formula.
TEST_F(VirtualTimerTest, CountsMatchAtEveryStep) {
  AddTimerCallback(CountA, 17045);
  VirtualAdvanceTime(100);
  AddTimerCallback(CountB, 1000);
  uint64_t now = 100;
  for (uint32_t step : {1u, 1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u, 55u, 89u, 144u, 233u, 377u, 610u, 987u, 1597u, 4181u}) {
    for (int i = 0; i < 3; ++i) {
      VirtualAdvanceTime(step);
      now += step;
      ASSERT_EQ(static_cast<uint64_t>(CallsA), ExpectedCalls(now, 0, 17045)) << now;
      ASSERT_EQ(static_cast<uint64_t>(CallsB), ExpectedCalls(now, 100, 1000)) << now;
    }
  }
  EXPECT_EQ(VirtualTimeFrames(), now);
}

TEST_F(VirtualTimerTest, AtMostFourTimers) {
  AddTimerCallback(CountA, 17045);
  AddTimerCallback(Spare1, 17045);
  AddTimerCallback(Spare2, 17045);
  AddTimerCallback(Spare3, 17045);
  EXPECT_EQ(SoundError, kSoundOk);
  AddTimerCallback(CountB, 1000);
  EXPECT_EQ(SoundError, kSoundTooManyTimers);
  VirtualAdvanceTime(48000);
  EXPECT_EQ(CallsA, 70);
  EXPECT_EQ(CallsB, 0);
  // A freed slot takes a new timer.
  SoundError = kSoundOk;
  RemoveTimerCallback(Spare2);
  AddTimerCallback(CountB, 1000);
  EXPECT_EQ(SoundError, kSoundOk);
  VirtualAdvanceTime(48000);
  EXPECT_EQ(static_cast<uint64_t>(CallsB), ExpectedCalls(96000, 48000, 1000));
}

TEST_F(VirtualTimerTest, RemovedCallbackStops) {
  AddTimerCallback(CountA, 17045);
  VirtualAdvanceTime(24000);
  const int before = CallsA;
  EXPECT_EQ(before, 35);
  RemoveTimerCallback(CountA);
  VirtualAdvanceTime(48000);
  EXPECT_EQ(CallsA, before);
}

void RemoveItself() {
  ++CallsB;
  RemoveTimerCallback(RemoveItself);
}

TEST_F(VirtualTimerTest, CallbackMayRemoveItself) {
  AddTimerCallback(RemoveItself, 500);
  VirtualAdvanceTime(48000);
  EXPECT_EQ(CallsB, 1);
}

TEST_F(VirtualTimerTest, BadPeriodIsRefused) {
  AddTimerCallback(CountA, 0);
  EXPECT_EQ(SoundError, kSoundNotReady);
  SoundError = kSoundOk;
  AddTimerCallback(CountA, -17045);
  EXPECT_EQ(SoundError, kSoundNotReady);
  VirtualAdvanceTime(48000);
  EXPECT_EQ(CallsA, 0);
}

}  // namespace
