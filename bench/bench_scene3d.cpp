// The default 3D scenes from the build's pack: reading one (file, both passes, tracks, object
// space), and one frame's evaluation of it (the camera and every object).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "resources/pack.h"
#include "scene3d/eval.h"
#include "scene3d/reader.h"

namespace {

std::string PackPath() { return std::string(ZEB_BINARY_DIR) + "/pelsark."; }

bool ReadDefault(PackItem item, Scene3D& scene, benchmark::State& state) {
  SceneReaderCarry carry;
  const SceneReadReport report = ReadSceneFile(PackPath().c_str(), item.offset, item.size, carry, scene);
  if (!report.error.empty()) state.SkipWithError(report.error.c_str());
  return report.error.empty();
}

void BM_ReadScene(benchmark::State& state, PackItem item) {
  for (auto _ : state) {
    Scene3D scene;
    if (!ReadDefault(item, scene, state)) break;
    benchmark::DoNotOptimize(scene.vertices.data());
  }
}
BENCHMARK_CAPTURE(BM_ReadScene, ring, kRingSceneFile);
BENCHMARK_CAPTURE(BM_ReadScene, closing, kClosingSceneFile);

// One frame: EvalCamera and EvalObject for every node, as the render pipeline calls them, at a
// scene time that moves on by 7 ticks a pass through the scene's length.
void BM_EvalScene(benchmark::State& state, PackItem item) {
  Scene3D scene;
  if (!ReadDefault(item, scene, state)) return;
  ActivateScene(&scene);
  Matrix view{}, object{};
  int32_t tick = 0;
  for (auto _ : state) {
    EvalCamera(tick, view);
    for (int32_t i = 0; i < scene.objectCount; ++i) {
      EvalObject(tick, i, view, object);
      benchmark::DoNotOptimize(object);
    }
    benchmark::DoNotOptimize(view);
    tick = tick >= 1850 ? 0 : tick + 7;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * scene.objectCount);
  ResetScene3D();
}
BENCHMARK_CAPTURE(BM_EvalScene, ring, kRingSceneFile);
BENCHMARK_CAPTURE(BM_EvalScene, closing, kClosingSceneFile);

}  // namespace
