// The particle field: 2000 world-space points drawn as small additive glows through the active
// scene's camera, in two halves so that the 3D objects can be drawn between them. There is no
// depth test; the halves are the depth order.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/raster.h"
#include "scene3d/eval.h"
#include "video/video.h"

Point3 ParticleCloud[kParticleCount];
Rgb555 GlowCentreColour = 0;
Rgb555 GlowArmColour = 0;
Point3 ParticleCameraSpace[kParticleCount];
ProjectedVertex ParticleProjected[kParticleCount];
Matrix ParticleViewMatrix;
bool ParticlesProjected = false;

namespace {

// The last pixel whose right and lower neighbours are still inside the frame, in 16.16. Compared
// as unsigned numbers, so a negative position counts as huge and fails the same test.
constexpr uint32_t kLastGlowX = uint32_t{kFrameWidth - 2} << 16;
constexpr uint32_t kLastGlowY = uint32_t{kFrameHeight - 2} << 16;

// Saturating addition of four pixels at once in a 64-bit word: red and blue of every pixel in
// one sum, green in another; the carry out of a field (bit 15 or 5 of the first sum, bit 10 of
// the second) becomes that field's fill mask, carry - (carry >> 5), which is 31 in the field.
// No carry crosses into the next pixel: the shift moves each carry down inside its own pixel.
constexpr uint64_t kRedBlue = 0x7C1F7C1F7C1F7C1Full;
constexpr uint64_t kGreen = 0x03E003E003E003E0ull;
constexpr uint64_t kRedBlueCarry = 0x8020802080208020ull;
constexpr uint64_t kGreenCarry = 0x0400040004000400ull;

inline uint64_t SatAdd4(uint64_t frame, uint64_t added) {
  const uint64_t rb = (frame & kRedBlue) + (added & kRedBlue);
  const uint64_t g = (frame & kGreen) + (added & kGreen);
  const uint64_t rbCarry = rb & kRedBlueCarry, gCarry = g & kGreenCarry;
  return (rb & kRedBlue) | (g & kGreen) | (rbCarry - (rbCarry >> 5)) | (gCarry - (gCarry >> 5));
}

inline void AddToPixel(Rgb555* pixel, Rgb555 added) {
  *pixel = static_cast<Rgb555>(SatAdd4(*pixel, added));
}

// The glow's row: the four pixels from `first` on, of which the first three get `added` (one
// colour per pixel) and the fourth is written back as it was.
inline void AddToRow(Rgb555* first, uint64_t added) {
  constexpr uint64_t kFirstThree = 0x0000FFFFFFFFFFFFull;
  uint64_t four;
  std::memcpy(&four, first, sizeof four);
  four = (SatAdd4(four, added) & kFirstThree) | (four & ~kFirstThree);
  std::memcpy(first, &four, sizeof four);
}

// Five saturating additions around one pixel: left, centre and right as one word, then above
// and below. Right and below always fit (see the limits above), and the word's fourth pixel
// lies at most one past the right neighbour, still inside the frame because the row below
// exists; on the frame's first column the word starts at the centre instead, and on its first
// row there is no pixel above.
inline void AddGlow(int32_t px, int32_t py, uint64_t row, uint64_t firstColumnRow, Rgb555 arm) {
  Rgb555* pixel = FrameBuffer + py * kFrameWidth + px;
  if (px > 0) {
    AddToRow(pixel - 1, row);
  } else {
    AddToRow(pixel, firstColumnRow);
  }
  AddToPixel(pixel + kFrameWidth, arm);
  if (py > 0) AddToPixel(pixel - kFrameWidth, arm);
}

}  // namespace

void PlotGlowPoints(int32_t first, int32_t count) {
  // A range reaching outside the cloud plots only the part that lies inside it (in 64 bits, so
  // no sum of the two can overflow).
  const int64_t begin = first < 0 ? 0 : first;
  const int64_t last = std::min<int64_t>(int64_t{first} + count, kParticleCount);
  if (begin >= last) return;

  const Rgb555 arm = GlowArmColour;
  const uint64_t centre = GlowCentreColour;
  // Left arm, centre, right arm; and centre, right arm where there is no left neighbour.
  const uint64_t row = arm | centre << 16 | uint64_t{arm} << 32;
  const uint64_t firstColumnRow = centre | uint64_t{arm} << 16;
  for (int64_t i = begin; i < last; ++i) {
    // Behind the camera (negative zero included): this frame did not renew the screen position.
    if (std::signbit(ParticleCameraSpace[i].z)) continue;
    const ProjectedVertex& p = ParticleProjected[i];
    // A point at z = +0 (or a tiny z) has an infinite scale and no meaningful position.
    if (!std::isfinite(p.scale)) continue;
    const uint32_t x = static_cast<uint32_t>(p.x), y = static_cast<uint32_t>(p.y);
    if (x > kLastGlowX || y > kLastGlowY) continue;
    AddGlow(static_cast<int32_t>(x >> 16), static_cast<int32_t>(y >> 16), row, firstColumnRow, arm);
  }
}

void DrawParticlesFar(int32_t frame) {
  EvalCamera(frame, ParticleViewMatrix);
  TransformVertices(ParticleViewMatrix, ParticleCloud, ParticleCameraSpace, ParticleProjected, 0,
                    kParticleCount);
  ParticlesProjected = true;
  PlotGlowPoints(0, kParticleCount / 2);
}

void DrawParticlesNear() {
  // Before the first projection the arrays hold no positions at all, not last frame's.
  if (!ParticlesProjected) return;
  PlotGlowPoints(kParticleCount / 2, kParticleCount / 2);
}

void ResetParticles() {
  std::memset(ParticleCloud, 0, sizeof ParticleCloud);
  std::memset(ParticleCameraSpace, 0, sizeof ParticleCameraSpace);
  std::memset(ParticleProjected, 0, sizeof ParticleProjected);
  ParticleViewMatrix = Matrix{};
  GlowCentreColour = 0;
  GlowArmColour = 0;
  ParticlesProjected = false;
}
