// The particle ring scene: a keyframe-animated textured 3D scene inside a flat ring of 2000
// glowing particles, half of it behind the objects and half in front. The picture fades in from
// black, a caption fades in at the lower right after about 13 seconds, and in the music's order
// 6 the whole frame cross-fades into the picture the invitation browser begins with.
#include <cmath>
#include <cstring>

#include "musl/maths.h"

#include "keyboard/keyboard.h"
#include "music/sound.h"
#include "raster/raster.h"
#include "resources/pack.h"
#include "scene3d/reader.h"
#include "scene3d/scene.h"
#include "scenes/cues.h"
#include "scenes/scenes.h"
#include "scenes/scenes_internal.h"
#include "show/show.h"
#include "video/compose.h"
#include "video/video.h"

namespace {

// The ring: angles from a generator draw scaled to [-pi/2, pi/2), the second half turned by pi;
// radii 300 to 811 across (x) and 200 to 711 in depth (z); heights -48 to 15.
constexpr double kRingPi = 3.1415926;
constexpr double kRingHalfPi = 1.5707963;
constexpr double kDrawScale = 1.0 / 32768.0;  // 2^-15
constexpr double kRadiusX = 300.0;
constexpr double kRadiusZ = 200.0;
constexpr uint32_t kRadiusSpread = 512;
constexpr uint32_t kHeightSpread = 64;
constexpr int32_t kLowestHeight = -48;

constexpr Rgb555 kGlowCentre = 0x10CA;  // red 4, green 6, blue 10
constexpr Rgb555 kGlowArm = 0x0443;     // red 1, green 2, blue 3

constexpr int32_t kCaptionWidth = 132, kCaptionRows = 90, kCaptionX = 187, kCaptionY = 109;

// 0 to 32767; the state starts at 1 and is never reseeded, so the cloud is the same every run.
uint32_t DrawRandom() {
  RingRandomState = RingRandomState * 1103515245u + 12345u;
  return (RingRandomState >> 16) & 0x7FFF;
}

Point3 RingPoint(int32_t index) {
  const uint32_t a = DrawRandom() % 32768;
  float angle = static_cast<float>(static_cast<double>(a) * kDrawScale * kRingPi - kRingHalfPi);
  if (index >= kParticleCount / 2) angle = static_cast<float>(static_cast<double>(angle) + kRingPi);
  const double d = DrawRandom() % kRadiusSpread;
  Point3 point;
  point.x = static_cast<float>((d + kRadiusX) * musl::sin(static_cast<double>(angle)));
  point.z = static_cast<float>((d + kRadiusZ) * musl::cos(static_cast<double>(angle)));
  point.y = static_cast<float>(static_cast<int32_t>(DrawRandom() % kHeightSpread) + kLowestHeight);
  return point;
}

}  // namespace

void BuildParticleCloud() {
  for (int32_t i = 0; i < kParticleCount; ++i) ParticleCloud[i] = RingPoint(i);
  GlowCentreColour = kGlowCentre;
  GlowArmColour = kGlowArm;
}

void SetUpParticleRing() {
  // A second set-up (the tests) replaces what the first one read.
  ReleaseScene(RingScene);
  ReleasePicture(RingCaption);
  RingScene = ReadScene(kRingSceneFile.offset, kRingSceneFile.size);
  LoadPackImageInto(kRingTexture.offset, kRingTexture.size, ActivePage);
  RingCaption = LoadPackImage(kRingCaption.offset, kRingCaption.size);
  SceneFrame = 0;
  ActivateScene(RingScene);
}

void DrawParticleRingFrame() {
  SceneFrame = static_cast<int32_t>(int64_t{TickCount.load()} - SceneStartTick);
  std::memset(FrameBuffer, 0, kFrameBytes);
  DrawParticlesFar(SceneFrame);
  RenderScene3D();
  DrawParticlesNear();
  // Level 0 just after frame 900, 31 at frame 1024, clamped there by AddImage afterwards.
  if (RingCaptionShown(SceneFrame))
    AddImage(RingCaption, kCaptionWidth, kCaptionRows, kCaptionWidth, kCaptionX, kCaptionY,
             RingCaptionLevel(SceneFrame));
  // From black over the first 256 ticks; above 31 the frame is left as it is.
  FadeFrame(SceneFrame >> 3);
  // Row value 0 keeps the scene alone, 31 shows the picture alone, above 31 changes nothing.
  if (RingCrossFading(MusicPosition.order.load()))
    CrossFadeFrame(31 - int32_t{MusicPosition.row.load()}, BrowserBackground);
  PresentFrame();
}
