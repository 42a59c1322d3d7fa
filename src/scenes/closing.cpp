// The closing scene: a second 3D scene with three overlay bands. The 3D pipeline comes later;
// until then the scene draws a black frame and asks for the end after 1200 ticks.
#include "driver/demo.h"
#include "driver/keyboard.h"
#include "scenes/scenes.h"
#include "video/video.h"

#include <cstring>

void SetUpClosing() {}

void DrawClosingFrame() {
  SceneFrame = TickCount.load() - SceneStartTick;
  std::memset(FrameBuffer, 0, kFrameBytes);
  if (SceneFrame > 1200) EndRequest = 1;
}
