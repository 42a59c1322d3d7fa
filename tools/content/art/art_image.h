#pragma once
// Pictures as zebart paints them: floating-point RGB (0..1 per channel) and single-channel
// masks, with the few painting operations every picture shares. The show sees 5 bits per
// channel, so the final step snaps each channel to the middle of its 5-bit step: the later
// reduction to 256 colours then cannot push a value into the neighbouring step.
#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
  float r = 0, g = 0, b = 0;
};

struct Image {
  int width = 0, height = 0;
  std::vector<Rgb> px;  // rows top first
};

struct Mask {
  int width = 0, height = 0;
  std::vector<float> v;  // rows top first, usually 0..1
};

Image MakeImage(int width, int height);
Mask MakeMask(int width, int height);

inline Rgb& At(Image& im, int x, int y) { return im.px[static_cast<size_t>(y) * static_cast<size_t>(im.width) + static_cast<size_t>(x)]; }
inline const Rgb& At(const Image& im, int x, int y) { return im.px[static_cast<size_t>(y) * static_cast<size_t>(im.width) + static_cast<size_t>(x)]; }
inline float& At(Mask& m, int x, int y) { return m.v[static_cast<size_t>(y) * static_cast<size_t>(m.width) + static_cast<size_t>(x)]; }
inline float At(const Mask& m, int x, int y) { return m.v[static_cast<size_t>(y) * static_cast<size_t>(m.width) + static_cast<size_t>(x)]; }
// Reads outside the mask give 0, so shifted and blurred shapes fade out at the border.
float AtOr0(const Mask& m, int x, int y);

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
Rgb Lerp(Rgb a, Rgb b, float t);
float Clamp01(float v);
float SmoothStep(float e0, float e1, float x);
// 0xRRGGBB to Rgb.
Rgb Hex(uint32_t rgb);

// A colour ramp: stops at increasing positions 0..1, linear in between.
struct RampStop {
  float at;
  Rgb colour;
};
Rgb SampleRamp(const std::vector<RampStop>& stops, float t);

// Blends colour into the picture with the mask as coverage, the mask placed at (x, y).
void PaintMask(Image& im, const Mask& mask, int x, int y, Rgb colour, float opacity = 1.0f);
// Adds colour weighted by the mask (glows, additive light).
void AddMask(Image& im, const Mask& mask, int x, int y, Rgb colour);
void DrawLineAdd(Image& im, float x0, float y0, float x1, float y1, Rgb colour);

// Separable box blur repeated three times (close to a Gaussian of the given radius).
void BlurMask(Mask& m, int radius);

// Snaps every channel to the centre of its 5-bit step (8 x c + 4) after clamping.
void SnapTo555(Image& im);
// Distinct colours of the picture as it will be written.
int CountColours(const Image& im);

// Writes an 8-bit RGB PNG; returns an error text, empty on success.
std::string WritePng(const Image& im, const std::string& path);
// 8-bit channel value of a float channel (clamped, rounded).
uint8_t ToByte(float v);
