#pragma once
// Plain per-pixel models of the compositing primitives, written straight from their
// definitions with no tables and no tricks, so the fast paths can be compared against
// something obviously right. Every model draws into a caller-given 320 x 200 frame instead of
// the global FrameBuffer, so a test can run the real primitive and the model side by side.
#include <cstdint>

#include "show/pixel.h"

namespace ref {

// min(31, floor(level x component / 30)) for level and component 0..31.
int FadeComponent(int level, int component);
// Each channel through FadeComponent; bit 15 clear.
Rgb555 Fade(Rgb555 p, int level);
// Each channel min(31, a + b), field by field; bit 15 clear.
Rgb555 SatAdd(Rgb555 a, Rgb555 b);
// Per channel min(31, Fade(f, level) + Fade(q, 31 - level)), level 0..31.
Rgb555 CrossFade(Rgb555 f, Rgb555 q, int level);

// frame: 320 x 200 pixels. The remaining arguments are those of the real primitives.
void AddImage(Rgb555* frame, const Rgb555* source, int32_t width, int32_t height, int32_t stride,
              int32_t x, int32_t y, int32_t level);
void AddOversampled(Rgb555* frame, const Rgb555* source, int32_t width, int32_t height, int32_t x,
                    int32_t pos, int32_t level);
void ShadeOversampled(Rgb555* frame, const Rgb555* source, int32_t width, int32_t height, int32_t x,
                      int32_t pos, int32_t gate);
void FadeFrame(Rgb555* frame, int32_t level);
// Component sums above 31 (levels 1 and 30 with bright inputs) are clamped to 31.
void CrossFadeFrame(Rgb555* frame, int32_t level, const Rgb555* picture);
// destination: 320 x 1600. Rows past the last source row blend with a copy of row 199.
void BuildOversampledImage(const Rgb555* source, Rgb555* destination);

}  // namespace ref
