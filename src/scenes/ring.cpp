// The particle ring scene: a textured 3D scene inside a ring of 2000 glowing particles. The 3D
// pipeline comes later; until then the scene presents a black frame at the right moments.
#include "scenes/scenes.h"
#include "video/video.h"

#include <cstring>

void BuildParticleCloud() {}

void SetUpParticleRing() {}

void DrawParticleRingFrame() {
  std::memset(FrameBuffer, 0, kFrameBytes);
  PresentFrame();
}
