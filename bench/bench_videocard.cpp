// The displayed picture as the windows and the page take it: the card's 320 x 200 frame of
// 15-bit pixels, and of palette indices in mode 13h, turned into 32-bit words 70 times a second;
// and the text screen at the end, drawn with the text mode's font (once per redraw of the
// window, never per pass).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "host/picture.h"
#include "machine/pcmemory.h"
#include "machine/textfont.h"
#include "machine/videocard.h"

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

// The closing text's screen: mode 3, the show's five lines through the BIOS teletype.
void BM_DisplayedTextPicture(benchmark::State& state) {
  SelectVideoCard("vbe20");
  ResetVideoCard();
  BiosSetVideoMode(3);
  for (const char c : std::string_view("ZEB '98  --  11/13 april 1998\r\n\r\nplease send back PREINVIT.TXT\r\n"))
    BiosTeletypeOutput(static_cast<uint8_t>(c));
  std::vector<uint32_t> out(kTextScreenWidth * kTextScreenHeight);
  for (auto _ : state) {
    benchmark::DoNotOptimize(DisplayedTextPicture(TextModeFont, out.data()));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DisplayedTextPicture);

}  // namespace
