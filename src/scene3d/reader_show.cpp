// The show's scene reader: an item of the data pack, ending the show on any complaint.
#include <memory>

#include "resources/pack.h"
#include "scene3d/reader.h"
#include "show/show.h"

// The scene comes from new; the show keeps it to the end, tests delete it. FatalError may unwind
// (the virtual host ends by throwing), so the scene is held by RAII until it is handed over.
Scene3D* ReadScene(int32_t packOffset, int32_t byteCount) {
  auto scene = std::make_unique<Scene3D>();
  ReaderCarry.projScale = CurrentProjScale;
  const SceneReadReport report = ReadSceneFile(ShowFilePath(kDataPackName).c_str(), packOffset, byteCount, ReaderCarry, *scene);
  CurrentProjScale = ReaderCarry.projScale;
  if (!report.error.empty()) FatalError(report.error.c_str());
  return scene.release();
}
