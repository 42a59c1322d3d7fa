#pragma once
// Deterministic randomness for the pictures: a fixed-seed generator and lattice value noise.
// Everything derives from integer hashing, so every run paints the same bytes.
#include <cstdint>

struct Rng {
  uint32_t state = 1;
};
Rng MakeRng(uint32_t seed);
uint32_t NextU32(Rng& rng);
float NextFloat(Rng& rng);  // 0 <= value < 1

// Smooth value noise in 0..1 at (x, y); with periods > 0 it repeats every periodX lattice
// cells across and periodY down (seamless textures); periodY 0 means the same as periodX.
float ValueNoise(float x, float y, uint32_t seed, int periodX = 0, int periodY = 0);
// Sum of `octaves` noise layers, each twice the frequency and half the weight of the last;
// normalised to 0..1. The periods of the first octave double with each octave.
float Fbm(float x, float y, int octaves, uint32_t seed, int periodX = 0, int periodY = 0);
