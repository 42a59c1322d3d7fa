/*
 * Builds small XM modules in memory and turns them into loaded sound modules. The local helpers
 * supply the shared timing, the patterns struck on row 0 and the looped instrument, and each
 * public builder adds its orders and waveform. LoadFixture then serialises a module, writes it to
 * a temporary file, loads it and deletes the file. Failures are reported through gtest
 * expectations that do not stop the calling test.
 */
#include "music/music_fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "music/sound.h"

namespace music_test {
namespace {

// Cells lie row after row, so the first `channels` entries are row 0. With 2 channels and 16 rows,
// cells 0 and 1 of 32 get the note and the rest stay default.
xm::Pattern StruckPattern(int channels, int rows, uint8_t note) {
  xm::Pattern pattern;
  pattern.rows = rows;
  pattern.cells.resize(static_cast<size_t>(rows * channels));
  for (int c = 0; c < channels; ++c) {
    xm::Cell& cell = pattern.cells[static_cast<size_t>(c)];
    cell.note = note;
    cell.instrument = 1;
  }
  return pattern;
}

xm::Instrument LoopedInstrument(std::vector<int16_t> data, const std::string& name,
                                const std::string& sampleName) {
  xm::Instrument instrument;
  instrument.name = name;
  instrument.sample.name = sampleName;
  instrument.sample.loopStart = 0;
  // Taken before `data` is moved from below; afterwards its size could no longer be relied on.
  instrument.sample.loopLength = static_cast<uint32_t>(data.size());
  instrument.sample.loopType = 1;
  instrument.sample.data = std::move(data);
  return instrument;
}

xm::Module BaseModule(int channels) {
  xm::Module module;
  module.name = "fixture";
  module.channels = channels;
  // Speed and tempo must agree with kFramesPerRow, which the playback tests use to compute
  // positions.
  module.speed = 6;
  module.bpm = 125;
  return module;
}

}  // namespace

xm::Module PositionModule() {
  xm::Module module = BaseModule(2);
  module.orders = {0, 1, 2};
  module.restart = 1;
  for (uint8_t note : {49, 53, 56}) module.patterns.push_back(StruckPattern(2, kFixtureRows, note));
  std::vector<int16_t> tone(64);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(i < 32 ? 8000 : -8000);
  module.instruments.push_back(LoopedInstrument(tone, "INSTRUMENT-ONE", "SAMPLE-ONE"));
  return module;
}

xm::Module ConstantModule(int16_t level) {
  xm::Module module = BaseModule(1);
  module.orders = {0};
  module.patterns.push_back(StruckPattern(1, kFixtureRows, 49));
  module.instruments.push_back(LoopedInstrument(std::vector<int16_t>(256, level), "constant", "dc"));
  return module;
}

xm::Module LoudModule() {
  xm::Module module = BaseModule(8);
  module.orders = {0};
  module.patterns.push_back(StruckPattern(8, kFixtureRows, 49));
  std::vector<int16_t> square(64);
  // All eight channels play this same wave from the same row, so their peaks add up instead of
  // cancelling.
  for (size_t i = 0; i < square.size(); ++i) square[i] = static_cast<int16_t>(i < 32 ? 32767 : -32768);
  module.instruments.push_back(LoopedInstrument(square, "loud", "square"));
  return module;
}

// The process id keeps test processes running at once apart; reusing a name within one process
// overwrites the earlier file. The path is returned even when the file could not be opened.
std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = testing::TempDir() + "zeb_sound_" + std::to_string(getpid()) + "_" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  EXPECT_NE(file, nullptr) << path;
  if (file == nullptr) return path;
  EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  return path;
}

SoundModule* LoadFixture(const xm::Module& module, const std::string& name) {
  const std::string path = WriteTempFile(name, xm::WriteXm(module));
  SoundModule* loaded = LoadMusicModule(path.c_str());
  EXPECT_NE(loaded, nullptr) << "fixture " << name << " did not load, error " << SoundError;
  std::remove(path.c_str());
  return loaded;
}

}  // namespace music_test
