// The invitation browser: the viewer scrolls the tall text picture through a 200 x 200 window
// with the mouse or the keys, while an orbit of a three-variable differential system grows on
// the background as a trail of faint additive dots and the side panel pulses with the scroll
// position. Only draws: the main routine fades and presents.
#include <cmath>
#include <cstring>

#include "musl/maths.h"

#include "keyboard/keyboard.h"
#include "machine/mouse.h"
#include "resources/pack.h"
#include "scenes/scenes.h"
#include "scenes/scenes_internal.h"
#include "show/show.h"
#include "video/compose.h"
#include "video/video.h"

namespace {

constexpr int32_t kTextWidth = 200;
constexpr int32_t kTextWindowRows = 200;
constexpr int32_t kTextX = 110;
constexpr int32_t kPanelWidth = 180;
constexpr int32_t kFirstScroll = 5;
constexpr int32_t kLastScroll = 2520;  // the last 200 of the text's 2720 rows
constexpr int32_t kDotsPerFrame = 10;
constexpr int32_t kMostDots = 5000;
constexpr uint16_t kMouseDriverPresent = 0xFFFF;

// The orbit's constants as the single-precision values they are; all arithmetic between them is
// done in double.
constexpr float kStep = 0.004f;
constexpr float kConstantP = 0.2f;
constexpr float kCoefficientQ = 0.2f;
constexpr float kScaleX = 6.0f;
constexpr float kScaleZ = 3.0f;
constexpr float kPanelRate = 0.02f;
constexpr int32_t kOriginColumn = 140;
constexpr int32_t kOriginRow = 198;

// Key table, in the order tested: a later entry overrides an earlier one in the same frame.
enum class KeyAction { Set, Add };
struct KeyBinding {
  uint8_t scanCode;
  KeyAction action;
  int32_t value;
};
constexpr KeyBinding kKeyBindings[] = {
    {0x3B, KeyAction::Set, 5},    {0x3C, KeyAction::Set, 218},  {0x3D, KeyAction::Set, 738},
    {0x3E, KeyAction::Set, 1170}, {0x3F, KeyAction::Set, 1362}, {0x40, KeyAction::Set, 1582},
    {0x41, KeyAction::Set, 1888}, {0x42, KeyAction::Set, 2517}, {0x48, KeyAction::Add, -4},
    {0x50, KeyAction::Add, 4},    {0x47, KeyAction::Set, 0},    {0x4F, KeyAction::Set, 2700},
    {0x49, KeyAction::Add, -150}, {0x51, KeyAction::Add, 150},
};

// c of the z equation, swept slowly with the scene's time t (about 3 minutes a period).
float OrbitCoefficient(int64_t t) {
  return static_cast<float>(2.5 * musl::sin(0.0005 * static_cast<double>(t) - 1.57) + 2.31);
}

// DotCount steps from (1, 1, 1), each dot added where it lands inside the frame. Inherently
// serial: every step needs the previous one.
void DrawOrbit(int32_t steps, float c) {
  const double dt = kStep, p = kConstantP, q = kCoefficientQ, cz = c;
  float x = 1.0f, y = 1.0f, z = 1.0f;
  for (int32_t i = 0; i < steps; ++i) {
    const double px = x, py = y, pz = z;
    x = static_cast<float>((px + py * dt) - pz * dt);
    y = static_cast<float>((py + px * dt) + (q * py) * dt);
    z = static_cast<float>(((pz + p * dt) + (px * pz) * dt) - (cz * pz) * dt);
    const float sx = static_cast<float>(static_cast<double>(x) * kScaleX * 1.09);
    const float sy = static_cast<float>(static_cast<double>(z) * kScaleZ * 1.09 * 0.83);
    // A diverged orbit (inf or NaN) or a far-away dot fails these tests and is skipped before
    // any conversion; within them the rounding is exact and the int conversion in range.
    if (!(std::fabs(sx) < kRoundableLimit) || !(std::fabs(sy) < kRoundableLimit)) continue;
    const int32_t column = static_cast<int32_t>(RoundTiesToEven(sx)) + kOriginColumn;
    const int32_t row = static_cast<int32_t>(RoundTiesToEven(-sy)) + kOriginRow;
    // One unsigned comparison per axis covers both ends.
    if (static_cast<uint32_t>(column) >= static_cast<uint32_t>(kFrameWidth) ||
        static_cast<uint32_t>(row) >= static_cast<uint32_t>(kFrameHeight))
      continue;
    Rgb555& pixel = FrameBuffer[row * kFrameWidth + column];
    pixel = SatAdd(pixel, DotColour);
  }
}

// 7 at a cosine's zero, 31 at its extremes.
int32_t PanelLevel(int32_t scroll) {
  const double v = musl::cos(static_cast<double>(scroll) * static_cast<double>(kPanelRate)) * 24.0;
  const int32_t truncated = static_cast<int32_t>(TruncToInt64(v, 0));
  return (truncated < 0 ? -truncated : truncated) + 7;
}

// Input of this frame, seen after its clamp: it shows in the next frame.
void ApplyMouse() {
  int16_t horizontal = 0, vertical = 0;
  MouseReadMotion(&horizontal, &vertical);
  // Arithmetic shift: -1 stays -1, 1 becomes 0.
  if (MouseStatus == kMouseDriverPresent) ScrollPosition += static_cast<int32_t>(vertical) >> 1;
}

void ApplyKeys() {
  for (const KeyBinding& binding : kKeyBindings) {
    if (KeyState[binding.scanCode] == 0) continue;
    if (binding.action == KeyAction::Set) {
      ScrollPosition = binding.value;
    } else {
      ScrollPosition += binding.value;
    }
  }
}

}  // namespace

void SetUpBrowser() {
  ReleasePicture(BrowserText);
  ReleasePicture(BrowserBackground);
  ReleasePicture(BrowserPanel);
  BrowserText = LoadPackImage(kBrowserText.offset, kBrowserText.size);
  BrowserBackground = LoadPackImage(kBrowserBackground.offset, kBrowserBackground.size);
  BrowserPanel = LoadPackImage(kBrowserPanel.offset, kBrowserPanel.size);
  ScrollPosition = 0;
  DotCount = 0;
  DotColour = kBrowserDotColour;
}

void DrawBrowserFrame() {
  const int32_t tick = TickCount.load();
  if (SceneStartTick == 0) SceneStartTick = tick;
  if (ScrollPosition < kFirstScroll) ScrollPosition = kFirstScroll;
  if (ScrollPosition > kLastScroll) ScrollPosition = kLastScroll;

  const float c = OrbitCoefficient(int64_t{tick} - SceneStartTick);
  std::memcpy(FrameBuffer, BrowserBackground, kFrameBytes);
  DrawOrbit(DotCount, c);
  AddImage(BrowserText + ScrollPosition * kTextWidth, kTextWidth, kTextWindowRows, kTextWidth, kTextX, 0, 31);
  AddImage(BrowserPanel, kPanelWidth, kFrameHeight, kPanelWidth, 0, 0, PanelLevel(ScrollPosition));

  ApplyMouse();
  ApplyKeys();
  DotCount = DotCount < kMostDots - kDotsPerFrame ? DotCount + kDotsPerFrame : kMostDots;
}
