#pragma once
// Writes FastTracker 2 extended modules (XM, version 0104h, packed patterns, one 16-bit sample
// per instrument). Used by zebtune for the show's music and by the tests for small fixtures.
#include <cstdint>
#include <string>
#include <vector>

namespace xm {

struct Cell {
  uint8_t note = 0;        // 0 none, 1..96 C-0..B-7, 97 key off
  uint8_t instrument = 0;  // 0 none, else 1-based
  uint8_t volume = 0;      // volume column byte (0 none, 10h..50h set volume 0..64, ...)
  uint8_t effect = 0;
  uint8_t param = 0;
};

struct Pattern {
  int rows = 64;
  std::vector<Cell> cells;  // rows x channels, row-major
};

struct Envelope {
  std::vector<std::pair<uint16_t, uint16_t>> points;  // (tick, value 0..64), at most 12
  int sustain = -1, loopStart = -1, loopEnd = -1;  // point indices, -1 off
};

struct Sample {
  std::string name;
  std::vector<int16_t> data;
  uint32_t loopStart = 0, loopLength = 0;  // in samples
  uint8_t loopType = 0;                   // 0 none, 1 forward, 2 ping-pong
  uint8_t volume = 64;
  int8_t finetune = 0;
  uint8_t panning = 128;
  int8_t relativeNote = 0;
};

struct Instrument {
  std::string name;
  Sample sample;
  Envelope volumeEnvelope;
  uint16_t fadeout = 0;
};

struct Module {
  std::string name;
  std::string tracker = "zebtune";
  uint16_t version = 0x0104;
  int channels = 8;
  int restart = 0;
  int speed = 6;    // ticks a row
  int bpm = 125;
  bool linearFrequencies = true;
  std::vector<uint8_t> orders;
  std::vector<Pattern> patterns;
  std::vector<Instrument> instruments;
};

// The module as XM file bytes.
std::vector<uint8_t> WriteXm(const Module& module);
// Writes the file; false (with errno set) when it could not be written.
bool WriteXmFile(const Module& module, const std::string& path);

// The provisional show tune: at least 9 orders of 64 rows, order 2 row 16 close to tick 1000,
// a restart position, audible instruments.
Module MakeShowTune();

}  // namespace xm
