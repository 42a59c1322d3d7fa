#pragma once
// The web backend's own state (sound_web.cpp): the output's format, the stream's rendered and
// heard frames, what it plays, the position records waiting to be heard, and the buffer the page
// copies each rendered stretch from. (The timers are the state machine's, SoundTimers.)
#include <array>
#include <cstdint>

#include "music/sound_internal.h"

inline constexpr int kWebSoundBufferFrames = 8192;  // the most one pump renders
inline constexpr int kWebLowestRate = 8000;          // what the player can render
inline constexpr int kWebHighestRate = 192000;
inline constexpr uint64_t kWebPositionRecords = 1024;  // a power of two, many pumps' worth

// The position after the piece that ends at stream frame `endFrame`.
struct WebPositionRecord {
  uint64_t endFrame = 0;
  uint16_t order = 0;
  uint16_t row = 0;
};

struct WebSoundState {
  bool configured = false;  // the output is open: the pump renders
  OutputFormat format;
  uint64_t rendered = 0;  // stream frames handed to the page
  uint64_t heard = 0;     // stream frames the output has played
  Playback playback;
  std::array<WebPositionRecord, kWebPositionRecords> positions{};
  uint64_t positionsWritten = 0;
  uint64_t positionsRead = 0;
  float buffer[kWebSoundBufferFrames * 2] = {};
};
extern WebSoundState WebSound;
