/*
 * Puts the global state that the subsystems share across one test program back to its start by
 * calling their own resets in a fixed order, so that a test does not see what an earlier one left;
 * a subsystem with state of its own needs its reset here.
 */
#include "support/reset_process.h"

#include "capture/capture.h"
#include "host/virtual/host_virtual.h"
#include "keyboard/keyboard.h"
#include "machine/interrupts.h"
#include "machine/mouse.h"
#include "machine/pcmemory.h"
#include "machine/videocard.h"
#include "music/sound.h"
#include "raster/fill.h"
#include "raster/raster.h"
#include "scene3d/scene.h"
#include "scenes/scenes.h"
#include "show/show.h"
#include "video/compose_simd.h"
#include "video/video.h"

namespace showtest {

void ResetProcessState() {
  ResetSoundSystem();
  ResetShowState();
  ResetScenes();
  ResetVirtualHost();  // and the screenshots
  ResetCapture();      // and the video output
  ResetScene3D();      // and the scene reader
  ResetRaster();       // and the particles
  ResetFill();
  ResetVideo();
  ResetCompose();
  ResetKeyboard();
  ResetMouse();
  ResetVideoCard();
  ResetInterrupts();
  ResetConventionalMemory();
}

}  // namespace showtest
