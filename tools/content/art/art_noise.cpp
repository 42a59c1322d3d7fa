/*
 * Makes repeatable random numbers in two independent ways. The Rng functions step a state held by
 * the caller, so their results depend on call order; the noise functions keep no state and hash
 * cell coordinates, so they can be sampled in any order. Fbm layers ValueNoise, which blends four
 * Lattice values.
 */
#include "art_noise.h"

#include <cmath>

Rng MakeRng(uint32_t seed) { return Rng{(seed * 2654435761u) | 1u}; }

uint32_t NextU32(Rng& rng) {
  // xorshift32: never stuck at zero because the seed mapping above never gives a zero state.
  uint32_t x = rng.state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  rng.state = x;
  return x;
}

// Keeps the top 24 bits, which a float holds exactly, so the largest result stays below 1.
float NextFloat(Rng& rng) { return static_cast<float>(NextU32(rng) >> 8) / 16777216.0f; }

namespace {

uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

int32_t Wrap(int32_t v, int period) {
  if (period <= 0) return v;
  v %= period;
  // The remainder keeps the sign of v: with period 4, -1 becomes 3.
  return v < 0 ? v + period : v;
}

float Lattice(int32_t x, int32_t y, uint32_t seed, int periodX, int periodY) {
  x = Wrap(x, periodX);
  y = Wrap(y, periodY);
  return static_cast<float>(Hash(x, y, seed) & 0xFFFFFFu) / 16777215.0f;
}

// Slope and curvature are zero at 0 and 1, which hides the cell edges.
float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

}  // namespace

float ValueNoise(float x, float y, uint32_t seed, int periodX, int periodY) {
  if (periodY == 0) periodY = periodX;
  const float fx = std::floor(x), fy = std::floor(y);
  // The pictures use coordinates of a few thousand cells at most, well inside int32.
  const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
  const float tx = Fade(x - fx), ty = Fade(y - fy);
  const float a = Lattice(ix, iy, seed, periodX, periodY), b = Lattice(ix + 1, iy, seed, periodX, periodY);
  const float c = Lattice(ix, iy + 1, seed, periodX, periodY), d = Lattice(ix + 1, iy + 1, seed, periodX, periodY);
  const float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
  return top + (bottom - top) * ty;
}

float Fbm(float x, float y, int octaves, uint32_t seed, int periodX, int periodY) {
  if (periodY == 0) periodY = periodX;
  float sum = 0.0f, weight = 1.0f, total = 0.0f;
  for (int i = 0; i < octaves; ++i) {
    sum += ValueNoise(x, y, seed + static_cast<uint32_t>(i) * 1013u, periodX, periodY) * weight;
    total += weight;
    weight *= 0.5f;
    x *= 2.0f;
    y *= 2.0f;
    // Coordinates double too, so each octave still repeats over the first one's distance.
    periodX *= 2;
    periodY *= 2;
  }
  // Dividing by the summed weights, 1.75 for three octaves, restores 0..1; octaves must be at
  // least 1.
  return sum / total;
}
