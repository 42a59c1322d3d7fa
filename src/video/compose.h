#pragma once
// The 2D primitives every effect is built from, and the 32-level fade table. All draw into the
// FrameBuffer (320 pixels a row) and none clips: the destination rectangle lies inside the
// frame, width is even and at least 2, and the source holds every pixel read.
#include <cstdint>

#include "show/pixel.h"

inline constexpr int kFadeLevels = 32;
inline constexpr int kOversampledRows = 1600;
inline constexpr int kOversampledPixels = kFrameWidth * kOversampledRows;

// [level][component]: min(31, floor(level x component / 30)); row 30 is the identity.
extern int32_t FadeTable[kFadeLevels][kFadeLevels];

void BuildFadeTable();
// destination: 320 x 1600 pixels; row 8r + k is source row r blended with r + 1 at weight k / 8.
void BuildOversampledImage(const Rgb555* source, Rgb555* destination);
void AddImage(const Rgb555* source, int32_t width, int32_t height, int32_t stride, int32_t x, int32_t y,
              int32_t level);
// pos: 8 fraction bits; row pos >> 8, sub-row phase (pos & 255) >> 5.
void AddOversampled(const Rgb555* source, int32_t width, int32_t height, int32_t x, int32_t pos,
                    int32_t level);
void ShadeOversampled(const Rgb555* source, int32_t width, int32_t height, int32_t x, int32_t pos,
                      int32_t gate);
void FadeFrame(int32_t level);
void CrossFadeFrame(int32_t level, const Rgb555* picture);
