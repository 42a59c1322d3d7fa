/*
 * Gives the compositing tests their random pixels, frame comparison and per-path setup. A test
 * typically fills FrameBuffer from a vector, runs a primitive and passes FrameCopy with the
 * expected pixels to FirstDifference. FrameBuffer and the selected kernel set are shared global
 * state, so SetUp and TearDown reset both around each parameterised test.
 */
#include "compose_fixture.h"

#include <cstring>

#include "video/compose.h"
#include "video/video.h"

namespace compose_test {

// Each call advances rng, so reordering calls changes the pixels a test sees.
std::vector<Rgb555> RandomPixels(std::mt19937& rng, std::size_t count, PixelKind kind) {
  std::uniform_int_distribution<int> word(0, 0xFFFF), channel(0, 31), pick(0, 7);
  // Bright pixels: most channels at 29..31 or 0..1, so sums and fades hit their clamps often.
  const int extremes[8] = {31, 31, 30, 30, 29, 1, 0, -1};
  // One pick in eight hits the -1 entry and draws a uniform channel instead.
  auto brightChannel = [&] {
    int e = extremes[pick(rng)];
    return e < 0 ? channel(rng) : e;
  };
  std::vector<Rgb555> out(count);
  for (auto& p : out) {
    switch (kind) {
      case PixelKind::Uniform:
        p = static_cast<Rgb555>(word(rng) & 0x7FFF);
        break;
      case PixelKind::Bright:
        p = MakeRgb555(brightChannel(), brightChannel(), brightChannel());
        break;
      case PixelKind::Stray15:
        p = static_cast<Rgb555>(word(rng));
        break;
    }
  }
  return out;
}

void FillFrame(const std::vector<Rgb555>& pixels) { std::memcpy(FrameBuffer, pixels.data(), kFrameBytes); }

std::vector<Rgb555> FrameCopy() { return std::vector<Rgb555>(FrameBuffer, FrameBuffer + kFramePixels); }

std::string FirstDifference(const std::vector<Rgb555>& expected, const std::vector<Rgb555>& actual) {
  if (expected.size() == actual.size() &&
      std::memcmp(expected.data(), actual.data(), expected.size() * sizeof(Rgb555)) == 0) {
    return {};
  }
  for (std::size_t i = 0; i < expected.size() && i < actual.size(); ++i) {
    if (expected[i] != actual[i]) {
      // With a width of 320, index 650 is reported as pixel (10, 2).
      return "pixel (" + std::to_string(i % kFrameWidth) + ", " + std::to_string(i / kFrameWidth) +
             "): expected " + std::to_string(expected[i]) + ", got " + std::to_string(actual[i]);
    }
  }
  if (expected.size() != actual.size()) return "sizes differ";
  return {};
}

void ComposePathTest::SetUp() {
  ResetVideo();
  ResetCompose();
  BuildFadeTable();
  // A skip leaves out the test body, but TearDown still runs.
  if (!SelectComposePath(GetParam())) GTEST_SKIP() << "this processor lacks the instruction set";
}

void ComposePathTest::TearDown() {
  ResetCompose();
  ResetVideo();
}

std::string PathName(const ::testing::TestParamInfo<ComposePath>& info) {
  switch (info.param) {
    case ComposePath::Scalar:
      return "Scalar";
    case ComposePath::Sse2:
      return "Sse2";
    case ComposePath::Avx2:
      return "Avx2";
  }
  return "Unknown";
}

}  // namespace compose_test

// Global like ComposePath, so that googletest finds it by argument-dependent lookup.
void PrintTo(ComposePath path, std::ostream* out) {
  *out << compose_test::PathName(::testing::TestParamInfo<ComposePath>(path, 0));
}
