#pragma once
// The 3DS scene reader: one .3ds file, an item of the data pack or a file of its own, turned
// into a Scene3D with its tracks prepared and its meshes in their objects' own space.
//
// The checking core reads from bytes in memory and never leaves them, whatever they hold; it
// returns its complaint instead of ending anything, so the pack tool, the fuzzer and the tests
// can call it. The show's ReadScene wraps it and ends the show on a complaint.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scene3d/scene.h"

// The keyframer node kind the most recent node tag named.
enum class SceneNodeKind : int32_t { Object, Camera, Target, Light };

// What a reading leaves to the next one: the node kind, the node id and the name buffer keep
// their values from chunk to chunk and from one reading to the next, and a field-of-view track
// sets the projection scale for good.
struct SceneReaderCarry {
  SceneNodeKind nodeKind = SceneNodeKind::Object;
  int32_t nodeId = 0;
  char name[kSceneNameChars] = {};
  float projScale = kDefaultProjScale;
};

// The show's carry (its projScale is mirrored from and into CurrentProjScale by ReadScene).
extern SceneReaderCarry ReaderCarry;

// What a reading found besides the scene.
struct SceneReadReport {
  std::string error;  // empty when the scene was read; else the message, as the show prints it
  // What the file holds that the show does not use, as short texts for the scene's author
  // (filled only when asked for).
  std::vector<std::string> warnings;
  int32_t posKeysUsed = 0;  // records of posKeys and rotKeys holding keys of the file
  int32_t rotKeysUsed = 0;
};

// Reads the scene file held in `image` (`size` bytes) into `scene`. `source` names the pack or
// file in messages and `base` is where the image starts in it, so offsets in messages are the
// source's own. With `wantWarnings` the report lists what the show does not use.
SceneReadReport ReadSceneImage(const uint8_t* image, std::size_t size, const char* source, int64_t base,
                               SceneReaderCarry& carry, Scene3D& scene, bool wantWarnings = false);

// Reads `byteCount` bytes at `offset` of the file `path` and then the scene in them.
SceneReadReport ReadSceneFile(const char* path, int64_t offset, int64_t byteCount, SceneReaderCarry& carry,
                              Scene3D& scene, bool wantWarnings = false);

// The show's reader: the scene item at `packOffset` of the data pack, `byteCount` bytes long,
// as a new Scene3D that lives to the end of the run. Any complaint ends the show through its
// fatal path.
Scene3D* ReadScene(int32_t packOffset, int32_t byteCount);

// The carry back to its start (for the tests; ResetScene3D calls it).
void ResetSceneReader();
