// The scenes' process-wide pictures and state, and their reset.
#include "scenes/scenes.h"

#include <cstdlib>

#include "scene3d/scene.h"
#include "scenes/scenes_internal.h"

// Holds the pictures and state that the scenes' set-up and per-frame routines share. ResetScenes
// frees the storage and restores the starting values below, so a later set-up begins afresh.
Rgb555* TitleBackground = nullptr;
Rgb555* TitleSheet = nullptr;
Rgb555* TitleOversampled = nullptr;

Scene3D* RingScene = nullptr;
Rgb555* RingCaption = nullptr;
uint32_t RingRandomState = 1;

Rgb555* BrowserBackground = nullptr;
Rgb555* BrowserPanel = nullptr;
Rgb555* BrowserText = nullptr;
int32_t ScrollPosition = 0;
int32_t DotCount = 0;
Rgb555 DotColour = kBrowserDotColour;

Scene3D* ClosingScene = nullptr;
Rgb555* ClosingOverlay = nullptr;

// The loaders allocate with std::malloc.
void ReleasePicture(Rgb555*& picture) {
  std::free(picture);
  picture = nullptr;
}

void ReleaseScene(Scene3D*& scene) {
  // Must precede the delete, or ActiveScene would be left pointing at freed memory.
  if (scene != nullptr && ActiveScene == scene) ResetScene3D();
  delete scene;
  scene = nullptr;
}

void ResetScenes() {
  ReleasePicture(TitleBackground);
  ReleasePicture(TitleSheet);
  // SetUpTitle allocates this with new[], so the std::free in ReleasePicture would not match it.
  delete[] TitleOversampled;
  // SetUpTitle allocates only when this is null; a stale pointer would be written through.
  TitleOversampled = nullptr;
  ReleaseScene(RingScene);
  ReleasePicture(RingCaption);
  RingRandomState = 1;
  ReleasePicture(BrowserBackground);
  ReleasePicture(BrowserPanel);
  ReleasePicture(BrowserText);
  ScrollPosition = 0;
  DotCount = 0;
  DotColour = kBrowserDotColour;
  ReleaseScene(ClosingScene);
  ReleasePicture(ClosingOverlay);
}
