#pragma once
// Small XM fixtures for the sound system's tests, made with the project's XM writer, and the
// helpers to put them on disk and load them.
#include <cstdint>
#include <string>
#include <vector>

#include "xm/xmwriter.h"

struct SoundModule;

namespace music_test {

// Timing of every fixture: speed 6, 125 BPM, so a tick is 2.5 / 125 s = 960 frames at 48000 Hz
// and a row 6 ticks.
inline constexpr int kFramesPerRow = 6 * 960;
inline constexpr int kFixtureRows = 16;  // rows a pattern

// Three patterns of 16 rows in the order 0, 1, 2, restart at order 1; one instrument (named
// "INSTRUMENT-ONE", its sample "SAMPLE-ONE", a looped tone) struck on each pattern's row 0.
xm::Module PositionModule();
// One channel holding a looped constant sample (`level`), struck once at full volume: its output
// is a constant, so every change of gain shows directly.
xm::Module ConstantModule(int16_t level);
// Eight channels of a full-scale looped square wave, all at full volume: loud enough to clip.
xm::Module LoudModule();

// Writes `bytes` to a fresh file in the test's temporary folder; returns the path.
std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes);
// Loads `module` through a temporary file; fails the test when it does not load.
SoundModule* LoadFixture(const xm::Module& module, const std::string& name);

}  // namespace music_test
