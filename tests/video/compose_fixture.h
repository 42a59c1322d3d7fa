#pragma once
// Shared by the compositing tests: random pictures, a frame snapshot and a path-parameterised
// fixture that runs each test once per kernel set the processor supports.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "show/pixel.h"
#include "video/compose_simd.h"

// Names the kernel set in test failure messages.
void PrintTo(ComposePath path, std::ostream* out);

namespace compose_test {

// How random pixels are drawn: uniform 15-bit, biased to the saturating extremes, or with the
// unused bit 15 set as well (which every primitive ignores).
enum class PixelKind { Uniform, Bright, Stray15 };

std::vector<Rgb555> RandomPixels(std::mt19937& rng, std::size_t count, PixelKind kind);
void FillFrame(const std::vector<Rgb555>& pixels);
std::vector<Rgb555> FrameCopy();
// Empty when equal, else where and how the frames first differ.
std::string FirstDifference(const std::vector<Rgb555>& expected, const std::vector<Rgb555>& actual);

class ComposePathTest : public ::testing::TestWithParam<ComposePath> {
 protected:
  void SetUp() override;
  void TearDown() override;
};

std::string PathName(const ::testing::TestParamInfo<ComposePath>& info);

}  // namespace compose_test
