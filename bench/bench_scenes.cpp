// The title and browser frames with pictures of random content in place of the pack's: the
// title in both phases, the browser with its full trail of 5000 orbit dots.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

#include "keyboard/keyboard.h"
#include "music/sound.h"
#include "scenes/scenes.h"
#include "show/show.h"
#include "video/compose.h"
#include "video/video.h"

namespace {

// std::malloc storage, as the pack loaders give, so ResetScenes frees it.
Rgb555* RandomPicture(int pixels, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(0, 0x7FFF);
  auto* picture = static_cast<Rgb555*>(std::malloc(static_cast<std::size_t>(pixels) * sizeof(Rgb555)));
  if (picture == nullptr) std::abort();
  for (int i = 0; i < pixels; ++i) picture[i] = static_cast<Rgb555>(value(random));
  return picture;
}

void BM_DrawTitleFrame(benchmark::State& state) {
  ResetScenes();
  BuildFadeTable();
  TitleBackground = RandomPicture(kFramePixels, 1);
  TitleSheet = RandomPicture(kFramePixels, 2);
  TitleOversampled = new Rgb555[kOversampledPixels];
  BuildOversampledImage(TitleSheet, TitleOversampled);
  const bool secondPhase = state.range(0) != 0;
  // First phase: background and logo fading in (both at partial levels, the slower path).
  // Second phase: bobbing past the flash, before the final fade.
  MusicPosition.order = secondPhase ? 1 : 0;
  MusicPosition.row = 20;
  SceneStartTick = 1;
  TickCount = secondPhase ? 500 : 250;
  for (auto _ : state) {
    DrawTitleFrame();
    benchmark::DoNotOptimize(FrameBuffer);
    benchmark::ClobberMemory();
  }
  ResetScenes();
  MusicPosition.order = 0;
  MusicPosition.row = 0;
  SceneStartTick = 0;
  TickCount = 0;
}
BENCHMARK(BM_DrawTitleFrame)->Arg(0)->Arg(1);

void BM_DrawBrowserFrame(benchmark::State& state) {
  ResetScenes();
  BuildFadeTable();
  BrowserBackground = RandomPicture(kFramePixels, 3);
  BrowserPanel = RandomPicture(180 * 200, 4);
  BrowserText = RandomPicture(200 * 2720, 5);
  ScrollPosition = 1000;
  SceneStartTick = 1;
  TickCount = 1 + 6283;  // c near its top: the whole trail stays in the frame
  for (auto _ : state) {
    DotCount = 5000;
    DrawBrowserFrame();
    benchmark::DoNotOptimize(FrameBuffer);
    benchmark::ClobberMemory();
  }
  ResetScenes();
  SceneStartTick = 0;
  TickCount = 0;
}
BENCHMARK(BM_DrawBrowserFrame);

}  // namespace
