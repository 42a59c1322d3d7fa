#pragma once
// Rgb555: red in bits 14-10, green 9-5, blue 4-0, bit 15 zero; channels 0..31.
#include <cstddef>
#include <cstdint>

using Rgb555 = uint16_t;

inline constexpr int kFrameWidth = 320;
inline constexpr int kFrameHeight = 200;
inline constexpr int kFramePixels = kFrameWidth * kFrameHeight;
inline constexpr std::size_t kFrameBytes = kFramePixels * sizeof(Rgb555);

constexpr int RedOf(Rgb555 p) { return (p >> 10) & 31; }
constexpr int GreenOf(Rgb555 p) { return (p >> 5) & 31; }
constexpr int BlueOf(Rgb555 p) { return p & 31; }
constexpr Rgb555 MakeRgb555(int r, int g, int b) { return static_cast<Rgb555>((r << 10) | (g << 5) | b); }

// Saturating addition: every channel min(31, a + b), nothing carried into the next channel.
// Kept inline: the dot and glow plotters call it once per pixel.
constexpr Rgb555 SatAdd(Rgb555 a, Rgb555 b) {
  int r = RedOf(a) + RedOf(b), g = GreenOf(a) + GreenOf(b), bl = BlueOf(a) + BlueOf(b);
  return MakeRgb555(r > 31 ? 31 : r, g > 31 ? 31 : g, bl > 31 ? 31 : bl);
}
