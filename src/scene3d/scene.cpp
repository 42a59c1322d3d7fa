// The current scene and the process-wide projection scale.
#include "scene3d/scene.h"

#include "scene3d/reader.h"

Scene3D* ActiveScene = nullptr;
float CurrentProjScale = kDefaultProjScale;

void ActivateScene(Scene3D* scene) {
  ActiveScene = scene;
  CurrentProjScale = scene->projScale;
}

void ResetScene3D() {
  ActiveScene = nullptr;
  CurrentProjScale = kDefaultProjScale;
  ResetSceneReader();
}
