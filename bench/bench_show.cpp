// The closing scene's whole frames with the build's default content, the whole default show in
// virtual time with its audio, and the show's start-up up to its first presented frame.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "host/virtual/host_virtual.h"
#include "keyboard/keyboard.h"
#include "raster/raster.h"
#include "scene3d/scene.h"
#include "scenes/scenes.h"
#include "show/show.h"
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

// The show prints its closing text; the benchmark's own report stays readable.
struct QuietStdout {
  int saved = dup(STDOUT_FILENO);
  QuietStdout() {
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      close(null);
    }
  }
  ~QuietStdout() {
    std::fflush(stdout);
    if (saved >= 0) {
      dup2(saved, STDOUT_FILENO);
      close(saved);
    }
  }
};

// The default show in the build folder under the virtual-time platform, its music rendered
// frame by frame as the live show would hear it. `keys` is a key script; with `maxFrames` the
// show ends after that many frames.
int RunDefaultShow(const std::string& keys, std::optional<uint64_t> maxFrames) {
  CaptureOptions options;
  options.dir = ZEB_BINARY_DIR;
  options.keysFile = keys;
  options.maxFrames = maxFrames;
  const std::filesystem::path previous = std::filesystem::current_path();
  const int status = RunCapture(options);
  std::filesystem::current_path(previous);
  return status;
}

// The whole show with the browser read for a while: Escape at 60 s of show time (in the browser)
// ends it, and the closing scene runs to its own end. realtime_x: show seconds per wall second.
void BM_WholeShow(benchmark::State& state) {
  const std::string keys = (std::filesystem::temp_directory_path() / "zebbench-whole-show.keys").string();
  std::ofstream(keys) << "s60 tap Escape\n";
  double showSeconds = 0;
  {
    QuietStdout quiet;
    for (auto _ : state) {
      if (RunDefaultShow(keys, std::nullopt) != 0) state.SkipWithError("the show did not end with status 0");
      showSeconds += static_cast<double>(VirtualHost.showTimeFrames) / 48000.0;
    }
  }
  std::filesystem::remove(keys);
  state.counters["realtime_x"] = benchmark::Counter(showSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeShow)->Unit(benchmark::kMillisecond)->UseRealTime();

// Start-up: sound, pack, pictures, ring scene, fade table and video mode, up to the first
// presented frame, and the shutdown that follows it.
void BM_StartUp(benchmark::State& state) {
  QuietStdout quiet;
  for (auto _ : state) {
    if (RunDefaultShow("", 1) != 0) state.SkipWithError("the show did not end with status 0");
  }
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMicrosecond);

}  // namespace
