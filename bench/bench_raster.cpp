// The rasteriser: the transform of 2000 points (each kernel), the depth sort of a frame (keys
// and radix sort) for 1000 and 20000 faces, and whole 3D frames of the two default scenes, read
// from the build's pack, at several scene times.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "raster/fill.h"
#include "raster/raster.h"
#include "raster/raster_internal.h"
#include "resources/pack.h"
#include "scene3d/reader.h"
#include "scene3d/scene.h"
#include "show/show.h"

namespace {

// A camera 600 units from a cloud of points around the origin, turned a little.
constexpr Matrix kView = {{0.98f, 0.0f, -0.2f, 0.04f, 0.99f, 0.19f, 0.2f, -0.2f, 0.96f, 5.0f, -12.0f, 600.0f}};

std::vector<Point3> RandomPoints(int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> coord(-400.0f, 400.0f);
  std::vector<Point3> points(static_cast<size_t>(count));
  for (Point3& p : points) p = {coord(rng), coord(rng), coord(rng)};
  return points;
}

void TransformPoints(benchmark::State& state, ComposePath path) {
  if (!SelectTransformPath(path)) {
    state.SkipWithError("path not available");
    return;
  }
  const auto n = static_cast<int32_t>(state.range(0));
  const std::vector<Point3> source = RandomPoints(n, 7);
  std::vector<Point3> camera(static_cast<size_t>(n));
  std::vector<ProjectedVertex> projected(static_cast<size_t>(n));
  for (auto _ : state) {
    TransformVertices(kView, source.data(), camera.data(), projected.data(), 0, n);
    benchmark::DoNotOptimize(projected.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
  ResetRaster();
}
void BM_TransformVertices(benchmark::State& state) {
  TransformPoints(state, BestComposePath());
}
void BM_TransformVertices_Sse2(benchmark::State& state) { TransformPoints(state, ComposePath::Sse2); }
void BM_TransformVertices_Plain(benchmark::State& state) { TransformPoints(state, ComposePath::Scalar); }
BENCHMARK(BM_TransformVertices)->Arg(2000);
BENCHMARK(BM_TransformVertices_Sse2)->Arg(2000);
BENCHMARK(BM_TransformVertices_Plain)->Arg(2000);

// One object of `faces` triangles with random corners in camera space: each iteration takes
// its keys and sorts them, as a frame does.
void BM_SortFaces(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  Scene3D scene;
  const std::vector<Point3> points = RandomPoints(n, 11);
  scene.viewVertices.assign(static_cast<size_t>(kReservedRecords), Point3{});
  for (const Point3& p : points) scene.viewVertices.push_back({p.x, p.y, p.z + 600.0f});
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> corner(kReservedRecords, kReservedRecords + n - 1);
  scene.faces.assign(static_cast<size_t>(kReservedRecords), Face{});
  for (int32_t j = 0; j < n; ++j) {
    scene.faces.push_back({corner(rng) * kRecordBytes, corner(rng) * kRecordBytes, corner(rng) * kRecordBytes});
  }
  const auto records = static_cast<size_t>(kReservedRecords + n);
  scene.sortBufA.assign(records, 0);
  scene.sortBufB.assign(records, 0);
  scene.sortBufC.assign(records, 0);
  SceneObject object{};
  object.faceCount = n;
  object.faceOffset = kReservedRecords * kRecordBytes;
  Scene3D* previous = ActiveScene;
  ActiveScene = &scene;
  for (auto _ : state) {
    sortCount = 0;
    AppendFaces(object);
    SortFaces();
    benchmark::DoNotOptimize(scene.sortBufA.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
  ActiveScene = previous;
  ResetRaster();
}
BENCHMARK(BM_SortFaces)->Arg(1000)->Arg(20000);

// One default scene as its set-up leaves it (projection scale included), over a pool of random
// texels (the texels' values cost nothing): RenderScene3D alone, the frame not cleared between
// calls, cycling through scene times spread over the scene's length.
void RenderDefaultScene(benchmark::State& state, PackItem item, float projScale, int32_t length) {
  const std::string pack = std::string(ZEB_BINARY_DIR) + "/pelsark.";
  Scene3D scene;
  SceneReaderCarry carry;
  const SceneReadReport report = ReadSceneFile(pack.c_str(), item.offset, item.size, carry, scene);
  if (!report.error.empty()) {
    state.SkipWithError(report.error.c_str());
    return;
  }
  scene.projScale = projScale;
  scene.nearScale = projScale / scene.nearZ;
  ActivateScene(&scene);
  std::vector<Rgb555> pool(3 * kTexturePageBytes / sizeof(Rgb555));
  std::mt19937 rng(3);
  for (Rgb555& texel : pool) texel = static_cast<Rgb555>(rng() & 0x7FFF);
  TexturePool = ActivePage = pool.data();
  constexpr int kTimes = 8;
  int32_t step = 0;
  for (auto _ : state) {
    SceneFrame = (step++ % kTimes) * length / kTimes;
    RenderScene3D();
    benchmark::ClobberMemory();
  }
  state.counters["faces"] = static_cast<double>(scene.faces.size() - kReservedRecords);
  state.counters["vertices"] = static_cast<double>(scene.vertices.size() - kReservedRecords);
  TexturePool = ActivePage = nullptr;
  SceneFrame = 0;
  ResetScene3D();
  ResetRaster();
}
// The best kernels the processor runs, or the baseline SSE2 ones of every x86-64 processor.
void RenderDefaultSceneOn(benchmark::State& state, bool baseline, PackItem item, float projScale, int32_t length) {
  if (baseline && !(SelectTransformPath(ComposePath::Sse2) && SelectFillPath(ComposePath::Sse2))) {
    state.SkipWithError("no SSE2 kernels");
    return;
  }
  RenderDefaultScene(state, item, projScale, length);
  ResetFill();
}
void BM_RenderScene3D_ring(benchmark::State& state) {
  RenderDefaultSceneOn(state, false, kRingSceneFile, 206.0f, 1850);
}
void BM_RenderScene3D_closing(benchmark::State& state) {
  RenderDefaultSceneOn(state, false, kClosingSceneFile, 128.0f, 1240);
}
void BM_RenderScene3D_Sse2_ring(benchmark::State& state) {
  RenderDefaultSceneOn(state, true, kRingSceneFile, 206.0f, 1850);
}
void BM_RenderScene3D_Sse2_closing(benchmark::State& state) {
  RenderDefaultSceneOn(state, true, kClosingSceneFile, 128.0f, 1240);
}
BENCHMARK(BM_RenderScene3D_ring)->Name("BM_RenderScene3D/ring");
BENCHMARK(BM_RenderScene3D_closing)->Name("BM_RenderScene3D/closing");
BENCHMARK(BM_RenderScene3D_Sse2_ring)->Name("BM_RenderScene3D_Sse2/ring");
BENCHMARK(BM_RenderScene3D_Sse2_closing)->Name("BM_RenderScene3D_Sse2/closing");

}  // namespace
