#pragma once
// A plain model of the textured triangle fillers, written step by step from their definition
// with no kernels and no shortcuts: one pixel at a time, every coordinate rounded with the
// library's nearbyint. It draws into a caller-given 320 x 200 frame from a caller-given page, so
// a test can run the real fillers and the model side by side.
#include <cstdint>

#include "show/pixel.h"

namespace ref {

struct FillVertex {
  int32_t x, y;  // 16.16 screen position
  float w;       // the projected record's scale
  float u, v;    // texture coordinates x 65535
};

void FillTriangle(Rgb555* frame, const Rgb555* page, const FillVertex (&corners)[3], bool additive);

}  // namespace ref
