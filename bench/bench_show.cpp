// The closing scene's whole frames with the build's default content, the whole default show in
// virtual time with its audio, and the show's start-up up to its first presented frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "driver/demo.h"
#include "driver/keyboard.h"
#include "raster/raster.h"
#include "scene3d/scene.h"
#include "scenes/scenes.h"
#include "video/compose.h"
#include "video/video.h"

namespace {

// The closing set-up with the default pack, into a texture pool of three pages with page 0
// active, as the default ring scene leaves it.
struct DefaultClosing {
  std::vector<Rgb555> pool = std::vector<Rgb555>(3 * 65536);
  DefaultClosing() {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(ZEB_BINARY_DIR);
    ResetScenes();
    ResetScene3D();
    ResetRaster();
    BuildFadeTable();
    TexturePool = ActivePage = pool.data();
    SetUpClosing();
    std::filesystem::current_path(previous);
  }
  ~DefaultClosing() {
    ResetScenes();
    ResetScene3D();
    ResetRaster();
    TexturePool = ActivePage = nullptr;
    SceneStartTick = 0;
    TickCount = 0;
    EndRequest = 0;
  }
};

// A frame as the show makes it: drawn, then presented (the timeline presents this scene's).
void BM_DrawClosingFrame(benchmark::State& state) {
  DefaultClosing closing;
  SceneStartTick = 1;
  TickCount = 1 + static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    DrawClosingFrame();
    PresentFrame();
    benchmark::DoNotOptimize(FrameBuffer);
    benchmark::ClobberMemory();
  }
}
// Scene times in ticks: the first frames, the middle, and past the end request.
BENCHMARK(BM_DrawClosingFrame)->Arg(0)->Arg(150)->Arg(450)->Arg(800)->Arg(1199);

}  // namespace
