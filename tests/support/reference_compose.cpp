// Deliberately naive: one pixel, one channel at a time, integers only.
#include "support/reference_compose.h"

#include <algorithm>

namespace ref {

namespace {

// A channel is chosen by its lowest bit: shift 10 for red, 5 for green, 0 for blue.
int Channel(Rgb555 p, int shift) { return (p >> shift) & 31; }

Rgb555 Pack(int r, int g, int b) { return static_cast<Rgb555>((r << 10) | (g << 5) | b); }

// Destination row and first source row of the oversampled primitives.
int OversampledRow(int32_t pos) { return pos >> 8; }
// The fraction's top three bits pick one of eight phases, and a larger fraction starts higher in
// the source. For pos 320 the destination row is 1 and the fraction 64, so the first source row is
// 7 - 2 = 5.
int OversampledFirstSourceRow(int32_t pos) { return 7 - ((pos & 255) >> 5); }

}  // namespace

// Level 30 is the identity. Level 31 differs from it only for component 30, which becomes 31;
// component 31 would give 32 and is clamped.
int FadeComponent(int level, int component) { return std::min(31, level * component / 30); }

Rgb555 Fade(Rgb555 p, int level) {
  return Pack(FadeComponent(level, Channel(p, 10)), FadeComponent(level, Channel(p, 5)),
              FadeComponent(level, Channel(p, 0)));
}

Rgb555 SatAdd(Rgb555 a, Rgb555 b) {
  return Pack(std::min(31, Channel(a, 10) + Channel(b, 10)), std::min(31, Channel(a, 5) + Channel(b, 5)),
              std::min(31, Channel(a, 0) + Channel(b, 0)));
}

Rgb555 CrossFade(Rgb555 f, Rgb555 q, int level) {
  int sum[3];
  for (int k = 0; k < 3; ++k) {
    int shift = 10 - 5 * k;
    // The two products are floored separately before they are added, so equal inputs can darken: 1
    // and 1 at level 15 give 0 + 0 = 0.
    sum[k] = std::min(31, FadeComponent(level, Channel(f, shift)) + FadeComponent(31 - level, Channel(q, shift)));
  }
  return Pack(sum[0], sum[1], sum[2]);
}

void AddImage(Rgb555* frame, const Rgb555* source, int32_t width, int32_t height, int32_t stride,
              int32_t x, int32_t y, int32_t level) {
  if (level < 0) return;
  // Full level copies the source's own value into the sum. Going through Fade would turn a
  // component of 30 into 31.
  if (level > 31) level = 31;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      Rgb555 s = source[row * stride + col];
      // Nothing is clipped here: the caller keeps the whole rectangle inside the frame.
      Rgb555& d = frame[(y + row) * kFrameWidth + x + col];
      d = SatAdd(d, level == 31 ? s : Fade(s, level));
    }
  }
}

void AddOversampled(Rgb555* frame, const Rgb555* source, int32_t width, int32_t height, int32_t x,
                    int32_t pos, int32_t level) {
  if (level < 0) return;
  const Rgb555* first = source + OversampledFirstSourceRow(pos) * kFrameWidth;
  // A stride of eight source rows takes every eighth row, all of the same phase.
  AddImage(frame, first, width, height, 8 * kFrameWidth, x, OversampledRow(pos), level);
}

void ShadeOversampled(Rgb555* frame, const Rgb555* source, int32_t width, int32_t height, int32_t x,
                      int32_t pos, int32_t gate) {
  // Only the sign of gate matters; the strength of the shade comes from the source pixels.
  if (gate < 0) return;
  const Rgb555* first = source + OversampledFirstSourceRow(pos) * kFrameWidth;
  int y = OversampledRow(pos);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      // The low five bits are a fade level for the pixel below: 30 leaves it as it is, 0 makes it
      // black.
      int mask = Channel(first[row * 8 * kFrameWidth + col], 0);
      Rgb555& d = frame[(y + row) * kFrameWidth + x + col];
      d = Fade(d, mask);
    }
  }
}

void FadeFrame(Rgb555* frame, int32_t level) {
  // Above 31 the frame stays untouched, while a negative level clears it.
  if (level > 31) return;
  for (int i = 0; i < kFramePixels; ++i) frame[i] = level < 0 ? 0 : Fade(frame[i], level);
}

void CrossFadeFrame(Rgb555* frame, int32_t level, const Rgb555* picture) {
  if (level < 0 || level > 31) return;
  for (int i = 0; i < kFramePixels; ++i) frame[i] = CrossFade(frame[i], picture[i], level);
}

void BuildOversampledImage(const Rgb555* source, Rgb555* destination) {
  for (int y = 0; y < 8 * kFrameHeight; ++y) {
    int r = y / 8, k = y % 8;
    int next = std::min(r + 1, kFrameHeight - 1);
    for (int x = 0; x < kFrameWidth; ++x) {
      Rgb555 p = source[r * kFrameWidth + x], n = source[next * kFrameWidth + x];
      int c[3];
      for (int j = 0; j < 3; ++j) {
        int shift = 10 - 5 * j;
        // Row k of a group weighs the source row by 8 - k and the next by k, rounding down: 10 and
        // 20 at k = 2 give (60 + 40) / 8 = 12.
        c[j] = ((8 - k) * Channel(p, shift) + k * Channel(n, shift)) / 8;
      }
      destination[y * kFrameWidth + x] = Pack(c[0], c[1], c[2]);
    }
  }
}

}  // namespace ref
