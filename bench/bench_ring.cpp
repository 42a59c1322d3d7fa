// The particle ring: the glow plotter over the whole cloud, and whole frames of the scene with
// the build's default content (its pack, read from the build folder) at several scene times.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "keyboard/keyboard.h"
#include "music/sound.h"
#include "raster/fill.h"
#include "raster/raster.h"
#include "scene3d/scene.h"
#include "scenes/scenes.h"
#include "show/show.h"
#include "video/compose.h"
#include "video/compose_simd.h"
#include "video/video.h"

namespace {

// The ring's start-up with the default pack: the cloud, the fade table, a texture pool of
// three pages and the set-ups that read the ring's and the browser's items.
struct DefaultRing {
  std::vector<Rgb555> pool = std::vector<Rgb555>(3 * 65536);
  DefaultRing() {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(ZEB_BINARY_DIR);
    ResetScenes();
    ResetParticles();
    BuildFadeTable();
    BuildParticleCloud();
    TexturePool = ActivePage = pool.data();
    SetUpParticleRing();
    SetUpBrowser();
    std::filesystem::current_path(previous);
  }
  ~DefaultRing() {
    ResetScenes();
    ResetParticles();
    TexturePool = ActivePage = nullptr;
    MusicPosition.order = 0;
    MusicPosition.row = 0;
    SceneStartTick = 0;
    TickCount = 0;
  }
};

// The cloud as the default camera sees it at tick 600, plotted again and again over one frame
// (saturation costs nothing extra, so the frame is not cleared between passes).
void BM_PlotGlowPoints(benchmark::State& state) {
  DefaultRing ring;
  std::memset(FrameBuffer, 0, kFrameBytes);
  DrawParticlesFar(600);
  const int32_t count = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    PlotGlowPoints(0, count);
    benchmark::DoNotOptimize(FrameBuffer);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_PlotGlowPoints)->Arg(2000);

// Whole frames, presentation included: during the fade-in, in full view, with the caption,
// and cross-fading at order 6. The _Sse2 variant forces the baseline kernels of the compositing
// and the fillers that every x86-64 runs.
void RingFrames(benchmark::State& state, ComposePath path) {
  DefaultRing ring;
  SelectComposePath(path);
  SelectFillPath(path);
  const int32_t frame = static_cast<int32_t>(state.range(0));
  MusicPosition.order = static_cast<uint16_t>(state.range(1));
  MusicPosition.row = 15;
  SceneStartTick = 1;
  TickCount = 1 + frame;
  for (auto _ : state) {
    DrawParticleRingFrame();
    benchmark::DoNotOptimize(FrameBuffer);
    benchmark::ClobberMemory();
  }
  ResetCompose();
  ResetFill();
}
void BM_DrawParticleRingFrame(benchmark::State& state) { RingFrames(state, BestComposePath()); }
void BM_DrawParticleRingFrame_Sse2(benchmark::State& state) { RingFrames(state, ComposePath::Sse2); }
// Scene time in ticks, music order (row 15).
void RingTimes(benchmark::internal::Benchmark* b) {
  for (const auto& args : {std::vector<int64_t>{120, 3}, {500, 4}, {1100, 5}, {1800, 5}, {2200, 6}}) b->Args(args);
}
BENCHMARK(BM_DrawParticleRingFrame)->Apply(RingTimes);
BENCHMARK(BM_DrawParticleRingFrame_Sse2)->Apply(RingTimes);

}  // namespace
