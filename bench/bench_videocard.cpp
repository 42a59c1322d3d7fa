// The displayed picture as the windows and the page take it: the card's 320 x 200 frame of
// 15-bit pixels, and of palette indices in mode 13h, turned into 32-bit words 70 times a second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/pcmemory.h"
#include "platform/videocard.h"

namespace {

void FillRandom(uint8_t* bytes, std::size_t count) {
  std::mt19937 rng(7);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(rng());
}

void BM_DisplayedPicture15Bit(benchmark::State& state) {
  SelectVideoCard("vbe20");
  ResetVideoCard();
  if (VideoBiosCall(0x4F02, 0x410D) != 0x004F) state.SkipWithError("no 15-bit mode");
  FillRandom(CardMemory, 320 * 200 * 2);
  std::vector<uint32_t> out(320 * 200);
  const auto packing = static_cast<PixelPacking>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(DisplayedPicturePacked(packing, out.data()));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DisplayedPicture15Bit)->Arg(static_cast<int>(PixelPacking::Xrgb))->Arg(static_cast<int>(PixelPacking::Rgba));

void BM_DisplayedPictureMode13h(benchmark::State& state) {
  SelectVideoCard("vbe20");
  ResetVideoCard();
  BiosSetVideoMode(0x13);
  FillRandom(ConventionalMemory + kVgaMemory, 320 * 200);
  std::vector<uint32_t> out(320 * 200);
  for (auto _ : state) {
    benchmark::DoNotOptimize(DisplayedPicturePacked(PixelPacking::Rgba, out.data()));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DisplayedPictureMode13h);

}  // namespace
