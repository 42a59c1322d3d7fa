// The triangle fillers over a fixed set of perspective-textured triangles of mixed sizes, from
// 10 to 20000 pixels, 64000 pixels in all (one frame's worth), measured against BM_FrameCopy.
// BM_FillOpaque and BM_FillAdditive use the kernels chosen for this processor; the _Sse2
// variants force the baseline kernels that every x86-64 runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "raster/fill.h"
#include "scene3d/scene.h"
#include "show/show.h"
#include "video/video.h"

namespace {

constexpr int kTotalPixels = 64000;
constexpr int kPageTexels = 65536;

struct FillSet {
  Scene3D scene;
  std::vector<Face> faces;
  std::vector<Rgb555> pool;
};

int32_t Fix(double pixels) { return static_cast<int32_t>(std::lround(pixels * 65536.0)); }

void AddTriangle(FillSet& set, const double (&x)[3], const double (&y)[3], const float (&w)[3],
                 const float (&u)[3], const float (&v)[3]) {
  const int32_t first = static_cast<int32_t>(set.scene.projVertices.size());
  for (int i = 0; i < 3; ++i) {
    set.scene.projVertices.push_back({w[i], Fix(x[i]), Fix(y[i])});
    set.scene.mapCoords.push_back({u[i], v[i], 0.0f});
  }
  set.faces.push_back({first * kRecordBytes, (first + 1) * kRecordBytes, (first + 2) * kRecordBytes});
}

int DrawnPixels(FillSet& set, const Face& face) {
  std::fill_n(FrameBuffer, kFramePixels, static_cast<Rgb555>(0x7FFF));
  ActivateScene(&set.scene);
  FillTriangleOpaque(face);
  return static_cast<int>(std::count_if(FrameBuffer, FrameBuffer + kFramePixels, [](Rgb555 p) { return p != 0x7FFF; }));
}

// A random triangle of about `pixels` pixels that fits the frame, random scales and coordinates.
void AddRandomTriangle(FillSet& set, std::mt19937& rng, double pixels) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0), at(0.0, 1.0);
  std::uniform_real_distribution<float> scale(0.5f, 2.0f), coord(0.0f, 131070.0f);
  for (;;) {
    double x[3], y[3];
    for (int i = 0; i < 3; ++i) {
      x[i] = unit(rng);
      y[i] = unit(rng) * 0.7;
    }
    const double area = std::fabs((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0])) / 2;
    if (area < 0.05) continue;  // no needles: the set measures spans, not set-up
    const double k = std::sqrt(pixels / area);
    double lo = 1e9, hi = -1e9, top = 1e9, bottom = -1e9;
    for (int i = 0; i < 3; ++i) {
      x[i] *= k;
      y[i] *= k;
      lo = std::min(lo, x[i]), hi = std::max(hi, x[i]), top = std::min(top, y[i]), bottom = std::max(bottom, y[i]);
    }
    if (hi - lo > 318 || bottom - top > 198) continue;
    const double dx = -lo + at(rng) * (318 - (hi - lo)), dy = -top + at(rng) * (198 - (bottom - top));
    const double px[3] = {x[0] + dx, x[1] + dx, x[2] + dx}, py[3] = {y[0] + dy, y[1] + dy, y[2] + dy};
    // About one texel per pixel, as a page spread over a face: the coordinates follow the
    // corners at a random density and direction from a random origin.
    const float w[3] = {scale(rng), scale(rng), scale(rng)};
    const double density = 256.0 * (0.5 + at(rng)), turn = at(rng) * 6.283185307179586;
    const double cu = coord(rng), cv = coord(rng);
    float u[3], v[3];
    for (int i = 0; i < 3; ++i) {
      u[i] = static_cast<float>(cu + density * (px[i] * std::cos(turn) - py[i] * std::sin(turn)));
      v[i] = static_cast<float>(cv + density * (px[i] * std::sin(turn) + py[i] * std::cos(turn)));
    }
    AddTriangle(set, px, py, w, u, v);
    return;
  }
}

FillSet& Set() {
  static FillSet set = [] {
    FillSet s;
    s.scene.projVertices.resize(kReservedRecords);
    s.scene.mapCoords.resize(kReservedRecords);
    std::mt19937 rng(64000);
    s.pool.resize(3 * kPageTexels);
    for (Rgb555& t : s.pool) t = static_cast<Rgb555>(rng() & 0x7FFF);
    TexturePool = ActivePage = s.pool.data();
    const double sizes[] = {20000, 10000, 8000, 5000, 4000, 3000, 3000, 2000, 2000, 1500, 1000, 1000, 800,
                            500,   500,   400,  300,  200,  200,  150,  100,  80,   50,   40,   30,   20, 10};
    int total = 0;
    for (double size : sizes) {
      AddRandomTriangle(s, rng, size);
      total += DrawnPixels(s, s.faces.back());
    }
    // Right triangles of n (n + 1) / 2 pixels bring the sum to exactly 64000.
    for (int n = 60; n >= 1 && total < kTotalPixels; --n) {
      while (total + n * (n + 1) / 2 <= kTotalPixels) {
        const double x0 = static_cast<double>(rng() % 200), y0 = static_cast<double>(rng() % 120);
        const double x[3] = {x0, x0 + n, x0}, y[3] = {y0, y0, y0 + n};
        const float w[3] = {1.0f, 1.5f, 0.75f}, u[3] = {0, 9000, 100}, v[3] = {0, 300, 12000};
        AddTriangle(s, x, y, w, u, v);
        const int drawn = DrawnPixels(s, s.faces.back());
        if (drawn == 0) return s;  // a filler that draws nothing: measured as it is
        total += drawn;
      }
    }
    return s;
  }();
  return set;
}

void FillAll(benchmark::State& state, ComposePath path, bool additive) {
  FillSet& set = Set();
  if (!SelectFillPath(path)) {
    state.SkipWithError("this processor lacks the instruction set");
    return;
  }
  ActivateScene(&set.scene);
  TexturePool = ActivePage = set.pool.data();
  std::memset(FrameBuffer, 0, kFrameBytes);
  for (auto _ : state) {
    for (const Face& f : set.faces) additive ? FillTriangleAdditive(f) : FillTriangleOpaque(f);
    benchmark::DoNotOptimize(FrameBuffer);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTotalPixels);
  // Shown as "Gpixel=x/s": x pixels a nanosecond.
  state.counters["Gpixel"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTotalPixels * 1e-9,
                                                benchmark::Counter::kIsRate);
  state.counters["triangles"] = static_cast<double>(set.faces.size());
  ResetFill();
  ResetScene3D();
  TexturePool = ActivePage = nullptr;
}

void BM_FillOpaque(benchmark::State& state) { FillAll(state, BestComposePath(), false); }
void BM_FillAdditive(benchmark::State& state) { FillAll(state, BestComposePath(), true); }
void BM_FillOpaque_Sse2(benchmark::State& state) { FillAll(state, ComposePath::Sse2, false); }
void BM_FillAdditive_Sse2(benchmark::State& state) { FillAll(state, ComposePath::Sse2, true); }
void BM_FillOpaque_Scalar(benchmark::State& state) { FillAll(state, ComposePath::Scalar, false); }
BENCHMARK(BM_FillOpaque);
BENCHMARK(BM_FillAdditive);
BENCHMARK(BM_FillOpaque_Sse2);
BENCHMARK(BM_FillAdditive_Sse2);
BENCHMARK(BM_FillOpaque_Scalar);

}  // namespace
