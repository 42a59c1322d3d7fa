// The closing scene: the second 3D scene with three bands of a picture over it, a quickly
// pulsing one at the top and two at full strength near the bottom. Its set-up runs after the
// browser has faded out, while the music plays on; it asks for the end 1200 ticks after its
// first frame.
#include <cmath>
#include <cstring>

#include "musl/maths.h"

#include "keyboard/keyboard.h"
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

// A wider view than the reader's own projection.
constexpr float kClosingProjScale = 128.0f;

constexpr float kPulseRate = 0.1f;  // radians a tick, single precision as the scene keeps it
constexpr double kPulseAmplitude = 16.0;
constexpr int64_t kPulseBase = 15;
constexpr int64_t kTopBandCap = 29;

// The overlay's bands: its rows 30-109 over frame rows 0-79, 155-169 over 160-174, 170-189 over
// 175-194.
constexpr int32_t kTopBandRow = 30, kTopBandRows = 80;
constexpr int32_t kLowerBandRow = 155, kLowerBandRows = 15, kLowerBandY = 160;
constexpr int32_t kLowestBandRow = 170, kLowestBandRows = 20, kLowestBandY = 175;

// |trunc(cos(frame x 0.1) x 16)| + 15, at most 29: 29 around every peak of the cosine's
// magnitude (every pi / 0.1 ticks), 15 between them. The product is taken in double from the
// single-precision rate, as the scene always computed it.
int32_t TopBandLevel(int32_t frame) {
  const double pulse = musl::cos(static_cast<double>(frame) * static_cast<double>(kPulseRate)) * kPulseAmplitude;
  const int64_t v = TruncToInt64(pulse, 0);
  const int64_t level = (v < 0 ? -v : v) + kPulseBase;
  return static_cast<int32_t>(level > kTopBandCap ? kTopBandCap : level);
}

const Rgb555* OverlayRow(int32_t row) { return ClosingOverlay + static_cast<std::ptrdiff_t>(row) * kFrameWidth; }

}  // namespace

void SetUpClosing() {
  ReleaseScene(ClosingScene);
  ReleasePicture(ClosingOverlay);
  ClosingScene = ReadScene(kClosingSceneFile.offset, kClosingSceneFile.size);
  ClosingScene->projScale = kClosingProjScale;
  ClosingScene->nearScale = ClosingScene->projScale / ClosingScene->nearZ;
  ActivateScene(ClosingScene);
  ClosingOverlay = LoadPackImage(kClosingOverlay.offset, kClosingOverlay.size);
  // Into the page ActivePage still designates: the page of the ring scene's last face drawn.
  LoadPackImageInto(kClosingTexture.offset, kClosingTexture.size, ActivePage);
}

void DrawClosingFrame() {
  SceneFrame = static_cast<int32_t>(int64_t{TickCount.load()} - SceneStartTick);
  std::memset(FrameBuffer, 0, kFrameBytes);
  RenderScene3D();
  AddImage(OverlayRow(kTopBandRow), kFrameWidth, kTopBandRows, kFrameWidth, 0, 0, TopBandLevel(SceneFrame));
  AddImage(OverlayRow(kLowerBandRow), kFrameWidth, kLowerBandRows, kFrameWidth, 0, kLowerBandY, 31);
  AddImage(OverlayRow(kLowestBandRow), kFrameWidth, kLowestBandRows, kFrameWidth, 0, kLowestBandY, 31);
  if (ClosingOver(SceneFrame)) EndRequest = 1;
}
