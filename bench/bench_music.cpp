// The sound system on virtual time: the show's own music (the build's tovranic.xm) rendered a
// second at a time with the frame clock's timer running, as the capture and the tests drive it.
// realtime_x: music seconds per wall second; ticks: frame clock ticks per music second.
#include <benchmark/benchmark.h>

#include <string>

#include "music/sound.h"
#include "music/virtual/sound_virtual.h"

namespace {

constexpr int32_t kFrameClockPeriod = 17045;  // 70 Hz, the show's frame clock
constexpr int32_t kShowAmplification = 200;  // the show's (unity)

int FrameTicks = 0;
void CountFrameTick() { ++FrameTicks; }

void BM_MusicSecond(benchmark::State& state) {
  FrameTicks = 0;
  ResetSoundSystem();
  InitSoundSystem(0);
  ConfigureSoundAutomatically();
  SoundModule* module = LoadMusicModule((std::string(ZEB_BINARY_DIR) + "/tovranic.xm").c_str());
  if (module == nullptr || SoundError != kSoundOk) {
    state.SkipWithError("the build's music did not load");
    ResetSoundSystem();
    return;
  }
  SetAmplification(kShowAmplification);
  StartMusic(module);
  AddTimerCallback(CountFrameTick, kFrameClockPeriod);
  for (auto _ : state) {
    VirtualAdvanceTime(kVirtualSampleRate);
    benchmark::DoNotOptimize(MusicPosition.row.load());
  }
  state.counters["realtime_x"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // Ticks of the frame clock a music second: 70 when the timer keeps step with the audio.
  state.counters["ticks"] = benchmark::Counter(FrameTicks, benchmark::Counter::kAvgIterations);
  ResetSoundSystem();
}
BENCHMARK(BM_MusicSecond)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
