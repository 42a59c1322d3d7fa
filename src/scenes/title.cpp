// The title scene: the background fades in under the logo's shadow, the logo fades in once the
// music has passed its first rows, and from the second pattern on logo and shadow bob on a sine
// while the whole picture fades out at a fixed time after the music started.
#include <cmath>
#include <cstring>
#include <new>

#include "musl/maths.h"

#include "keyboard/keyboard.h"
#include "music/sound.h"
#include "resources/pack.h"
#include "scenes/cues.h"
#include "scenes/scenes.h"
#include "scenes/scenes_internal.h"
#include "show/show.h"
#include "video/compose.h"
#include "video/video.h"

namespace {

// Where the two parts of the sheet start in its 8-times oversampled form: the logo at sheet
// row 0, the shadow mask at sheet row 73.
constexpr int kLogoFirstRow = 0;
constexpr int kShadowFirstRow = 8 * 73;

constexpr int32_t kLogoWidth = 210, kLogoHeight = 70, kLogoX = 45;
constexpr int32_t kShadowWidth = 230, kShadowHeight = 90, kShadowX = 35;
constexpr int32_t kLogoRest = 0x3700;    // row 55, fraction 0
constexpr int32_t kShadowRest = 0x2F00;  // row 47, fraction 0
constexpr int32_t kShadowGate = 31;
constexpr uint16_t kLogoFirstRowValue = 7;  // of order 0

// Radians per tick of the bobbing: the float nearest to 1/52, used as that float.
constexpr float kBobRate = 0.01923077f;
static_assert(sizeof(float) == 4);

int64_t FloorDiv(int64_t numerator, int64_t denominator) {
  int64_t quotient = numerator / denominator;
  if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0))) --quotient;
  return quotient;
}

const Rgb555* LogoRegion() { return TitleOversampled + kLogoFirstRow * kFrameWidth; }
const Rgb555* ShadowRegion() { return TitleOversampled + kShadowFirstRow * kFrameWidth; }

// Fixed-point row (8 fraction bits) of a bobbing part: trunc((sin(t C) amplitude + centre) 256).
// Always between 42 and 63 rows; a value that somehow is not falls back to the rest row.
int32_t BobPosition(double sine, double amplitude, double centre, int32_t rest) {
  const int64_t pos = TruncToInt64((sine * amplitude + centre) * 256.0, rest);
  return static_cast<int32_t>(pos < 0 || pos > 200 * 256 ? rest : pos);
}

// Order 0: fade-ins over black, logo and shadow at rest.
void DrawFirstPhase(int32_t tick, uint16_t row) {
  std::memset(FrameBuffer, 0, kFrameBytes);
  AddImage(TitleBackground, kFrameWidth, kFrameHeight, kFrameWidth, 0, 0,
           NarrowLevel(FloorDiv(int64_t{tick} * 32, 355)));
  ShadeOversampled(ShadowRegion(), kShadowWidth, kShadowHeight, kShadowX, kShadowRest, kShadowGate);
  if (row >= kLogoFirstRowValue) {
    // Division truncating toward zero: levels below 0 up to tick 172, 0 from 173 to 176.
    const int64_t level = 31 - (300 - int64_t{tick}) / 4;
    AddOversampled(LogoRegion(), kLogoWidth, kLogoHeight, kLogoX, kLogoRest, NarrowLevel(level));
  }
}

// Order 1 on: flash, bobbing, and the final fade fixed to the music's start.
void DrawSecondPhase(int32_t tick) {
  if (SceneStartTick == 0) SceneStartTick = tick;
  std::memcpy(FrameBuffer, TitleBackground, kFrameBytes);
  const int64_t t = int64_t{tick} - SceneStartTick;
  SceneFrame = static_cast<int32_t>(t);

  const double sine = musl::sin(static_cast<double>(t) * static_cast<double>(kBobRate));
  // Shadow before logo: the logo is never darkened by its own shadow.
  ShadeOversampled(ShadowRegion(), kShadowWidth, kShadowHeight, kShadowX,
                   BobPosition(sine, 5.0, 47.0, kShadowRest), kShadowGate);
  AddOversampled(LogoRegion(), kLogoWidth, kLogoHeight, kLogoX, BobPosition(sine, 8.0, 55.0, kLogoRest), 31);
  // The flash: the background once more, one level weaker each tick, gone from t = 32.
  AddImage(TitleBackground, kFrameWidth, kFrameHeight, kFrameWidth, 0, 0, NarrowLevel(kTitleFlashTicks - 1 - t));
  FadeFrame(NarrowLevel(TitleFadeLevel(tick)));
}

}  // namespace

void SetUpTitle() {
  // A second set-up (the tests) replaces the pictures; the sheet's storage is kept.
  ReleasePicture(TitleSheet);
  ReleasePicture(TitleBackground);
  TitleSheet = LoadPackImage(kTitleSheet.offset, kTitleSheet.size);
  TitleBackground = LoadPackImage(kTitleBackground.offset, kTitleBackground.size);
  if (TitleOversampled == nullptr) TitleOversampled = new (std::nothrow) Rgb555[kOversampledPixels];
  if (TitleOversampled == nullptr) FatalError("not enough memory for the title sheet (1024000 bytes)\n");
  BuildOversampledImage(TitleSheet, TitleOversampled);
}

void DrawTitleFrame() {
  const int32_t tick = TickCount.load();
  const uint16_t order = MusicPosition.order.load();
  if (TitleFirstPhase(order)) {
    DrawFirstPhase(tick, MusicPosition.row.load());
  } else {
    DrawSecondPhase(tick);
  }
  PresentFrame();
}
