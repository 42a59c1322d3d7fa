// Every primitive against the plain per-pixel models on random frames and pictures, once per
// kernel set: several seeds and pixel kinds, every level from -2 to 40, odd and even x, all
// even widths, unaligned sources and all eight sub-row phases.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "compose_fixture.h"
#include "support/reference_compose.h"
#include "video/compose.h"
#include "video/video.h"

namespace compose_test {
namespace {

// Fixed seeds make a failing case come back on the next run.
constexpr uint32_t kSeeds[] = {1, 98, 20240413};
constexpr PixelKind kKinds[] = {PixelKind::Uniform, PixelKind::Bright, PixelKind::Stray15};

// One rectangle drawn by AddImage: the source starts `offset` pixels into the picture buffer.
struct Rect {
  // The stride is counted in pixels and may exceed the width, in which case the pixels between
  // rows are skipped.
  int32_t width, height, stride, x, y, offset, level;
};

std::string Describe(const Rect& r) {
  return "w " + std::to_string(r.width) + " h " + std::to_string(r.height) + " stride " + std::to_string(r.stride) +
         " x " + std::to_string(r.x) + " y " + std::to_string(r.y) + " offset " + std::to_string(r.offset) +
         " level " + std::to_string(r.level);
}

// A random rectangle of the given width and level that meets the preconditions; the source
// offset is often odd, so the wide loads are unaligned.
Rect RandomRect(std::mt19937& rng, int32_t width, int32_t level, int32_t pictureStride) {
  // Both ends of the range are included, so upTo(11) yields 0 to 11 and the height below runs from
  // 1 to 12.
  auto upTo = [&](int32_t hi) { return std::uniform_int_distribution<int32_t>(0, hi)(rng); };
  Rect r{};
  r.width = width;
  r.height = 1 + upTo(11);
  // The stride stays between width and pictureStride. With at most 12 rows and an offset of at
  // most 15, a read ends no later than 12 * pictureStride + 15, which is why callers allocate
  // pictureStride * 12 + 16 pixels.
  r.stride = width + upTo(pictureStride - width);
  r.x = upTo(kFrameWidth - width);
  r.y = upTo(kFrameHeight - r.height);
  r.offset = upTo(15);
  r.level = level;
  return r;
}

class AddImageTest : public ComposePathTest {};

// The model draws into a copy of the frame and the real primitive into FrameBuffer, both from the
// same start. Whole frames are compared, so a write outside the rectangle fails too. ASSERT_EQ
// only leaves this helper, so callers must test HasFatalFailure to stop their own loops.
void CheckAddImage(const std::vector<Rgb555>& frame, const std::vector<Rgb555>& picture, const Rect& r) {
  SCOPED_TRACE(Describe(r));
  std::vector<Rgb555> expected = frame;
  ref::AddImage(expected.data(), picture.data() + r.offset, r.width, r.height, r.stride, r.x, r.y, r.level);
  FillFrame(frame);
  AddImage(picture.data() + r.offset, r.width, r.height, r.stride, r.x, r.y, r.level);
  ASSERT_EQ(FirstDifference(expected, FrameCopy()), "");
}

TEST_P(AddImageTest, EveryLevelMatchesTheModel) {
  constexpr int32_t kPictureStride = 400;
  for (uint32_t seed : kSeeds) {
    for (PixelKind kind : kKinds) {
      std::mt19937 rng(seed);
      std::vector<Rgb555> frame = RandomPixels(rng, kFramePixels, kind);
      std::vector<Rgb555> picture = RandomPixels(rng, kPictureStride * 12 + 16, kind);
      // Levels outside 0 to 31 go to the model as well, so both sides have to agree on when
      // nothing is added and when the source is added in full.
      for (int32_t level = -2; level <= 40; ++level) {
        // An SSE2 register holds 8 pixels and an AVX2 register 16. Widths 14, 16 and 18 fall just
        // below, on and just above the wider one, while 30 and 318 end in a partial block.
        for (int32_t width : {2, 14, 16, 18, 30, 64, 210, 318, 320}) {
          CheckAddImage(frame, picture, RandomRect(rng, width, level, kPictureStride));
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

TEST_P(AddImageTest, EveryEvenWidthMatchesTheModel) {
  // The narrower stride still leaves 10 spare pixels beside the widest rectangle, so even at width
  // 320 the rows need not be contiguous.
  constexpr int32_t kPictureStride = 330;
  std::mt19937 rng(7);
  std::vector<Rgb555> frame = RandomPixels(rng, kFramePixels, PixelKind::Bright);
  std::vector<Rgb555> picture = RandomPixels(rng, kPictureStride * 12 + 16, PixelKind::Bright);
  for (int32_t width = 2; width <= kFrameWidth; width += 2) {
    // 31 adds the source unscaled, while 15 and 1 fade it before the add.
    for (int32_t level : {31, 15, 1}) {
      CheckAddImage(frame, picture, RandomRect(rng, width, level, kPictureStride));
      if (HasFatalFailure()) return;
    }
  }
}

TEST_P(AddImageTest, FullFrameWithTheFrameStride) {
  std::mt19937 rng(11);
  std::vector<Rgb555> frame = RandomPixels(rng, kFramePixels, PixelKind::Uniform);
  std::vector<Rgb555> picture = RandomPixels(rng, kFramePixels, PixelKind::Uniform);
  for (int32_t level : {0, 7, 30, 31}) {
    // Stride equals width here, so the rows are contiguous, and the picture holds exactly one
    // frame with no spare pixels behind it.
    CheckAddImage(frame, picture, Rect{kFrameWidth, kFrameHeight, kFrameWidth, 0, 0, 0, level});
    if (HasFatalFailure()) return;
  }
}

// The oversampled primitives: a random 320 x 1600 source region, pos with every phase and
// random bits below the phase (which must be ignored).
class OversampledTest : public ComposePathTest {
 protected:
  static constexpr int32_t kSourcePixels = kOversampledPixels + 16;
};

// Here firstRow and column choose where the region starts in the source, while x and pos choose
// where it lands in the frame. For ShadeOversampled, level carries the gate.
struct OversampledCase {
  int32_t width, height, x, pos, firstRow, column, level;
};

std::string Describe(const OversampledCase& c) {
  return "w " + std::to_string(c.width) + " h " + std::to_string(c.height) + " x " + std::to_string(c.x) +
         " pos " + std::to_string(c.pos) + " source row " + std::to_string(c.firstRow) + " column " +
         std::to_string(c.column) + " level/gate " + std::to_string(c.level);
}

OversampledCase RandomOversampled(std::mt19937& rng, int32_t width, int32_t phase, int32_t level) {
  auto upTo = [&](int32_t hi) { return std::uniform_int_distribution<int32_t>(0, hi)(rng); };
  OversampledCase c{};
  c.width = width;
  c.height = 1 + upTo(40);
  c.x = upTo(kFrameWidth - width);
  int32_t row = upTo(kFrameHeight - c.height);
  // One frame row is 256 units and one phase is 32. Row 20, phase 3 and low bits 5 give 5120 + 96
  // + 5 = 5221, from which >> 8 recovers 20 and (5221 >> 5) & 7 recovers 3.
  c.pos = row * 256 + phase * 32 + upTo(31);
  // Rows read: up to 7 + 8 (height - 1) past the region's first row.
  c.firstRow = upTo(kOversampledRows - (8 + 8 * (c.height - 1)));
  // Keeps column + width within 320, so a region row does not run on into the next source row.
  c.column = upTo(kFrameWidth - width);
  c.level = level;
  return c;
}

// Takes the primitive and its model as callables, so adding and shading share one check. Their
// arguments match except that the model gets its destination explicitly, while the real one draws
// into FrameBuffer. Neither takes a stride: source rows are kFrameWidth apart.
template <typename Real, typename Model>
void CheckOversampled(const std::vector<Rgb555>& frame, const std::vector<Rgb555>& source, const OversampledCase& c,
                      Real real, Model model) {
  SCOPED_TRACE(Describe(c));
  const Rgb555* region = source.data() + c.firstRow * kFrameWidth + c.column;
  std::vector<Rgb555> expected = frame;
  model(expected.data(), region, c.width, c.height, c.x, c.pos, c.level);
  FillFrame(frame);
  real(region, c.width, c.height, c.x, c.pos, c.level);
  ASSERT_EQ(FirstDifference(expected, FrameCopy()), "");
}

TEST_P(OversampledTest, AddOversampledMatchesTheModel) {
  for (uint32_t seed : kSeeds) {
    std::mt19937 rng(seed);
    std::vector<Rgb555> frame = RandomPixels(rng, kFramePixels, PixelKind::Bright);
    std::vector<Rgb555> source = RandomPixels(rng, kSourcePixels, PixelKind::Uniform);
    for (int32_t level = -2; level <= 40; ++level) {
      for (int32_t phase = 0; phase < 8; ++phase) {
        // Doubling 1 to 160 gives an even width from 2 to 320.
        int32_t width = 2 * std::uniform_int_distribution<int32_t>(1, 160)(rng);
        CheckOversampled(frame, source, RandomOversampled(rng, width, phase, level), AddOversampled,
                         ref::AddOversampled);
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST_P(OversampledTest, ShadeOversampledMatchesTheModel) {
  for (uint32_t seed : kSeeds) {
    for (PixelKind kind : kKinds) {
      std::mt19937 rng(seed);
      std::vector<Rgb555> frame = RandomPixels(rng, kFramePixels, kind);
      std::vector<Rgb555> source = RandomPixels(rng, kSourcePixels, kind);
      // The negative gates must leave the frame alone. The others must all shade by the mask,
      // whatever their size.
      for (int32_t gate : {-40, -1, 0, 15, 31, 32, 200}) {
        for (int32_t phase = 0; phase < 8; ++phase) {
          for (int32_t width : {2, 16, 22, 210, 230, 320}) {
            CheckOversampled(frame, source, RandomOversampled(rng, width, phase, gate), ShadeOversampled,
                             ref::ShadeOversampled);
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

// The title's two sizes at every phase, on an image built by BuildOversampledImage.
TEST_P(OversampledTest, TitleSizesOnABuiltImage) {
  std::mt19937 rng(3);
  std::vector<Rgb555> frame = RandomPixels(rng, kFramePixels, PixelKind::Uniform);
  std::vector<Rgb555> picture = RandomPixels(rng, kFramePixels, PixelKind::Uniform);
  std::vector<Rgb555> image(kOversampledPixels);
  BuildOversampledImage(picture.data(), image.data());
  for (int32_t phase = 0; phase < 8; ++phase) {
    // Source row 8 is the start of picture row 1, and the region's column equals its x on screen.
    // The shadow below starts at source row 9, between two picture rows, so it reads interpolated
    // rows at phase 0 too. Each check refills the frame, so the shadow is not drawn over the logo.
    OversampledCase logo{210, 70, 55, (20 << 8) + phase * 32, 8, 55, 31};
    CheckOversampled(frame, image, logo, AddOversampled, ref::AddOversampled);
    OversampledCase shadow{230, 90, 45, (10 << 8) + phase * 32, 9, 45, 0};
    CheckOversampled(frame, image, shadow, ShadeOversampled, ref::ShadeOversampled);
    if (HasFatalFailure()) return;
  }
}

class WholeFrameTest : public ComposePathTest {};

TEST_P(WholeFrameTest, FadeFrameMatchesTheModelAtEveryLevel) {
  for (uint32_t seed : kSeeds) {
    for (PixelKind kind : kKinds) {
      std::mt19937 rng(seed);
      std::vector<Rgb555> frame = RandomPixels(rng, kFramePixels, kind);
      for (int32_t level = -2; level <= 40; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        std::vector<Rgb555> expected = frame;
        ref::FadeFrame(expected.data(), level);
        // FadeFrame works in place, so the frame is restored for each level; otherwise the fades
        // would compound.
        FillFrame(frame);
        FadeFrame(level);
        ASSERT_EQ(FirstDifference(expected, FrameCopy()), "");
      }
    }
  }
}

TEST_P(WholeFrameTest, CrossFadeFrameMatchesTheModelAtEveryLevel) {
  for (uint32_t seed : kSeeds) {
    for (PixelKind kind : kKinds) {
      std::mt19937 rng(seed);
      std::vector<Rgb555> frame = RandomPixels(rng, kFramePixels, kind);
      std::vector<Rgb555> picture = RandomPixels(rng, kFramePixels, kind);
      for (int32_t level = -2; level <= 40; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        std::vector<Rgb555> expected = frame;
        ref::CrossFadeFrame(expected.data(), level, picture.data());
        // As with the plain fade, each level must start from the original frame, because the
        // result overwrites it.
        FillFrame(frame);
        CrossFadeFrame(level, picture.data());
        ASSERT_EQ(FirstDifference(expected, FrameCopy()), "");
      }
    }
  }
}

// All 1024 (level, component) pairs in every channel: the frame cycles each channel through
// 0..31 with a different period, the mask's blue field through every level.
TEST_P(WholeFrameTest, FadeAndShadeCoverEveryLevelAndComponent) {
  std::vector<Rgb555> frame(kFramePixels);
  // Red changes at every pixel, green at every third and blue at every seventh. Pixel 100 holds
  // red 4, green 33 % 32 = 1 and blue 14.
  for (int i = 0; i < kFramePixels; ++i) frame[i] = MakeRgb555(i % 32, (i / 3) % 32, (i / 7) % 32);
  for (int32_t level = 0; level < 32; ++level) {
    FillFrame(frame);
    FadeFrame(level);
    // Blue is the slowest channel and completes its cycle in 32 * 7 = 224 pixels, pixel 223 being
    // the first with blue 31. By then red and green have run through all their values too.
    for (int i = 0; i < 32 * 7; ++i) {
      Rgb555 p = frame[i];
      ASSERT_EQ(FrameBuffer[i], MakeRgb555(ref::FadeComponent(level, RedOf(p)), ref::FadeComponent(level, GreenOf(p)),
                                           ref::FadeComponent(level, BlueOf(p))))
          << "level " << level << " pixel " << i;
    }
  }
  // Shade: row r of the frame against an oversampled mask whose every row is the level ramp
  // shifted by r, so over 32 rows each channel value meets each mask value.
  std::vector<Rgb555> mask(kOversampledPixels);
  // 0x7FE0 sets red and green to 31, so a kernel that used them instead of blue would give wrong
  // results. Dividing y by 8 gives the eight sub-rows of a picture row the same shift.
  for (int y = 0; y < kOversampledRows; ++y)
    for (int x = 0; x < kFrameWidth; ++x) mask[y * kFrameWidth + x] = static_cast<Rgb555>(0x7FE0 | ((x + y / 8) % 32));
  std::vector<Rgb555> ramp(kFramePixels);
  // The offsets 5 and 9 give the three channels different values in a pixel, so swapped channels
  // show up. At x 30 they are 30, 3 and 7.
  for (int i = 0; i < kFramePixels; ++i) ramp[i] = MakeRgb555((i % kFrameWidth) % 32, (i % kFrameWidth + 5) % 32, (i % kFrameWidth + 9) % 32);
  FillFrame(ramp);
  ShadeOversampled(mask.data(), kFrameWidth, 32, 0, 0, 0);
  // Down a column the frame value is fixed while m passes through all 32 mask values. Across x the
  // channels take all 32 values, which completes the pairs.
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      int m = (x + y) % 32;  // phase 0 reads mask row 7 + 8y, which holds ramp shift y
      Rgb555 p = ramp[y * kFrameWidth + x];
      ASSERT_EQ(FrameBuffer[y * kFrameWidth + x],
                MakeRgb555(ref::FadeComponent(m, RedOf(p)), ref::FadeComponent(m, GreenOf(p)),
                           ref::FadeComponent(m, BlueOf(p))))
          << "x " << x << " y " << y;
    }
  }
}

// The span kernels themselves take any length, odd ones included, and any alignment.
class SpanKernelTest : public ComposePathTest {};

TEST_P(SpanKernelTest, EveryLengthMatchesTheModel) {
  std::mt19937 rng(21);
  // The fixture's SetUp has already selected the path, so this is the kernel table for the current
  // parameter.
  const ComposeKernels& k = *ActiveComposeKernels;
  // Length 0 must change nothing. Length 70 is four 16-pixel blocks and a tail of 6, and even at
  // offset 3 it ends at pixel 73 of 80, which leaves untouched pixels behind it to compare.
  for (int32_t n = 0; n <= 70; ++n) {
    for (int32_t offset : {0, 1, 3}) {
      SCOPED_TRACE("n " + std::to_string(n) + " offset " + std::to_string(offset));
      std::vector<Rgb555> start = RandomPixels(rng, 80, PixelKind::Bright);
      // The source carries stray bit 15 values and the destination does not, so a source bit that
      // leaked into the result would be seen.
      std::vector<Rgb555> other = RandomPixels(rng, 80, PixelKind::Stray15);
      // fadeAdd and crossFade get this level, 0 to 30, while fade gets level + 1 and so covers 1
      // to 31.
      const int32_t level = std::uniform_int_distribution<int32_t>(0, 30)(rng);
      // Only the n pixels from offset on are modelled; the rest of expected stays as start, so a
      // kernel writing before or after its span fails. EXPECT_EQ lets all five kernels report for
      // a length before the loop stops.
      auto check = [&](auto kernel, auto model, const char* name) {
        std::vector<Rgb555> actual = start, expected = start;
        kernel(actual.data() + offset);
        for (int32_t i = 0; i < n; ++i) expected[offset + i] = model(start[offset + i], other[offset + i]);
        EXPECT_EQ(FirstDifference(expected, actual), "") << name;
      };
      const Rgb555* s = other.data() + offset;
      check([&](Rgb555* d) { k.satAdd(d, s, n); }, [](Rgb555 d, Rgb555 q) { return ref::SatAdd(d, q); }, "satAdd");
      check([&](Rgb555* d) { k.fadeAdd(d, s, n, level); },
            [&](Rgb555 d, Rgb555 q) { return ref::SatAdd(d, ref::Fade(q, level)); }, "fadeAdd");
      check([&](Rgb555* d) { k.shade(d, s, n); }, [](Rgb555 d, Rgb555 q) { return ref::Fade(d, q & 31); }, "shade");
      // The kernel fades in place and has no source, so its model ignores the second pixel.
      check([&](Rgb555* d) { k.fade(d, n, level + 1); }, [&](Rgb555 d, Rgb555) { return ref::Fade(d, level + 1); },
            "fade");
      check([&](Rgb555* d) { k.crossFade(d, s, n, level); },
            [&](Rgb555 d, Rgb555 q) { return ref::CrossFade(d, q, level); }, "crossFade");
      if (HasFailure()) return;
    }
  }
}

// Without these instantiations the TEST_P bodies would not run. Each suite needs its own, and
// paths the processor lacks are skipped in SetUp.
INSTANTIATE_TEST_SUITE_P(Paths, SpanKernelTest,
                         ::testing::Values(ComposePath::Scalar, ComposePath::Sse2, ComposePath::Avx2), PathName);
INSTANTIATE_TEST_SUITE_P(Paths, AddImageTest,
                         ::testing::Values(ComposePath::Scalar, ComposePath::Sse2, ComposePath::Avx2), PathName);
INSTANTIATE_TEST_SUITE_P(Paths, OversampledTest,
                         ::testing::Values(ComposePath::Scalar, ComposePath::Sse2, ComposePath::Avx2), PathName);
INSTANTIATE_TEST_SUITE_P(Paths, WholeFrameTest,
                         ::testing::Values(ComposePath::Scalar, ComposePath::Sse2, ComposePath::Avx2), PathName);

// BuildOversampledImage has one implementation; it is checked against the model directly.
TEST(BuildOversampledImageTest, MatchesTheModel) {
  for (uint32_t seed : kSeeds) {
    std::mt19937 rng(seed);
    std::vector<Rgb555> picture = RandomPixels(rng, kFramePixels, PixelKind::Uniform);
    // The output starts as 0xFFFF and the expectation as 0, so a pixel that BuildOversampledImage
    // fails to write cannot match by chance.
    std::vector<Rgb555> expected(kOversampledPixels), actual(kOversampledPixels, 0xFFFF);
    ref::BuildOversampledImage(picture.data(), expected.data());
    BuildOversampledImage(picture.data(), actual.data());
    ASSERT_EQ(FirstDifference(expected, actual), "") << "seed " << seed;
  }
}

}  // namespace
}  // namespace compose_test
