// The compositing primitives over the sizes the show uses, against a plain copy of the frame
// (the floor any full-frame pass is measured by). Each runs on the kernels chosen for this
// processor; the _Sse2 variants force the baseline kernels that every x86-64 runs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "video/compose.h"
#include "video/compose_simd.h"
#include "video/video.h"

namespace {

// Times the compositing routines one at a time on random pictures whose texels are masked to 15
// bits. Fixed seeds give the same input on every run. The benchmarks that draw into the frame call
// Prepare first, then allocate their sources outside the timed loop, so only the routine itself is
// measured. FrameBuffer is shared by them and is not refilled between iterations.
std::vector<Rgb555> RandomPicture(std::size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Rgb555> out(count);
  for (auto& p : out) p = static_cast<Rgb555>(rng() & 0x7FFF);
  return out;
}

// Random frame, built fade table, the requested kernels.
void Prepare(ComposePath path) {
  // The reset goes first so that the table and the kernel choice made after it are the ones in
  // force when timing starts.
  ResetCompose();
  BuildFadeTable();
  SelectComposePath(path);
  std::vector<Rgb555> frame = RandomPicture(kFramePixels, 1);
  std::memcpy(FrameBuffer, frame.data(), kFrameBytes);
}

void BM_FrameCopy(benchmark::State& state) {
  std::vector<Rgb555> picture = RandomPicture(kFramePixels, 2);
  for (auto _ : state) {
    std::memcpy(FrameBuffer, picture.data(), kFrameBytes);
    // Together with the clobber below, this makes the compiler treat the pixels as read, so it
    // cannot drop the stores.
    benchmark::DoNotOptimize(FrameBuffer);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_FrameCopy);

void AddImageFull(benchmark::State& state, ComposePath path) {
  Prepare(path);
  std::vector<Rgb555> picture = RandomPicture(kFramePixels, 3);
  const int32_t level = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    AddImage(picture.data(), kFrameWidth, kFrameHeight, kFrameWidth, 0, 0, level);
    benchmark::DoNotOptimize(FrameBuffer);
    benchmark::ClobberMemory();
  }
}
void BM_AddImage(benchmark::State& state) { AddImageFull(state, BestComposePath()); }
void BM_AddImage_Sse2(benchmark::State& state) { AddImageFull(state, ComposePath::Sse2); }
// Each Arg arrives as state.range(0), the level passed to AddImage, giving one run at 31 and one
// at 15.
BENCHMARK(BM_AddImage)->Arg(31)->Arg(15);
BENCHMARK(BM_AddImage_Sse2)->Arg(31)->Arg(15);

// The title's logo (210 x 70) and its shadow (230 x 90), from a built oversampled image.
void BM_AddOversampled(benchmark::State& state) {
  Prepare(BestComposePath());
  std::vector<Rgb555> image(kOversampledPixels);
  BuildOversampledImage(RandomPicture(kFramePixels, 4).data(), image.data());
  for (auto _ : state) {
    // The block is centred in a 320-pixel row, 55 + 210 + 55. The position has a non-zero low
    // byte: (40 << 8) + 0x60 is 10336, or 40.375 in units of 256.
    AddOversampled(image.data() + 8 * kFrameWidth + 55, 210, 70, 55, (40 << 8) + 0x60, 31);
    benchmark::DoNotOptimize(FrameBuffer);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AddOversampled);

void BM_ShadeOversampled(benchmark::State& state) {
  Prepare(BestComposePath());
  std::vector<Rgb555> image(kOversampledPixels);
  BuildOversampledImage(RandomPicture(kFramePixels, 5).data(), image.data());
  for (auto _ : state) {
    // Centred likewise, 45 + 230 + 45 = 320, at (30 << 8) + 0xA0 = 7840, or 30.625 in units of
    // 256.
    ShadeOversampled(image.data() + 8 * kFrameWidth + 45, 230, 90, 45, (30 << 8) + 0xA0, 0);
    benchmark::DoNotOptimize(FrameBuffer);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ShadeOversampled);

void FadeFull(benchmark::State& state, ComposePath path) {
  Prepare(path);
  for (auto _ : state) {
    // Only the first pass meets the random frame from Prepare; later ones start from what the
    // previous pass left.
    FadeFrame(16);
    benchmark::DoNotOptimize(FrameBuffer);
    benchmark::ClobberMemory();
  }
}
void BM_FadeFrame(benchmark::State& state) { FadeFull(state, BestComposePath()); }
void BM_FadeFrame_Sse2(benchmark::State& state) { FadeFull(state, ComposePath::Sse2); }
BENCHMARK(BM_FadeFrame);
BENCHMARK(BM_FadeFrame_Sse2);

void CrossFadeFull(benchmark::State& state, ComposePath path) {
  Prepare(path);
  std::vector<Rgb555> picture = RandomPicture(kFramePixels, 6);
  for (auto _ : state) {
    CrossFadeFrame(15, picture.data());
    benchmark::DoNotOptimize(FrameBuffer);
    benchmark::ClobberMemory();
  }
}
void BM_CrossFadeFrame(benchmark::State& state) { CrossFadeFull(state, BestComposePath()); }
void BM_CrossFadeFrame_Sse2(benchmark::State& state) { CrossFadeFull(state, ComposePath::Sse2); }
BENCHMARK(BM_CrossFadeFrame);
BENCHMARK(BM_CrossFadeFrame_Sse2);

void BM_BuildOversampledImage(benchmark::State& state) {
  std::vector<Rgb555> picture = RandomPicture(kFramePixels, 7);
  std::vector<Rgb555> image(kOversampledPixels);
  for (auto _ : state) {
    // Source and destination are both local vectors, so Prepare is not called and image, not
    // FrameBuffer, is what must be kept alive.
    BuildOversampledImage(picture.data(), image.data());
    benchmark::DoNotOptimize(image.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BuildOversampledImage);

}  // namespace
