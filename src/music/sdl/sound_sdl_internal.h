#pragma once
// Between the SDL sound output (audio callback or silent thread) and the sound service thread
// (timer callbacks, publication of the heard music position).
//
// How the position that is seen follows the music that is heard: the output renders in pieces of
// at most 128 frames and, after each, pushes a record (when it will be heard, session, order,
// row) into a single-producer single-consumer ring. The audio callback estimates "when heard"
// as its own start time on the steady clock plus one device buffer (what the device still holds
// when it asks for more) plus the frames before the piece's end; the silent output renders at
// the real rate and stamps each piece with the time it is due. The service thread wakes at least
// every 2 ms while music plays, takes every record whose time has come and stores the latest in
// MusicPosition. A piece is 2.7 ms at 48000 Hz, so what is seen trails what is heard by at most
// about 5 ms plus the error of the latency estimate. The ring's slots are plain data handed over
// by release/acquire on its two counters; only one output produces at a time (an output is
// closed before another opens). StartMusic and StopMusic begin a new session under the service
// mutex, so the consumer drops whatever an earlier run left in the ring.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "music/sound_internal.h"

struct PositionRecord {
  int64_t heardAtNs = 0;  // steady clock
  uint32_t session = 0;
  uint16_t order = 0;
  uint16_t row = 0;
};

inline constexpr size_t kPositionRingSize = 1024;  // a power of two; many device buffers' worth

struct PositionRing {
  std::array<PositionRecord, kPositionRingSize> records{};
  std::atomic<uint64_t> produced{0};  // written by the output only
  std::atomic<uint64_t> consumed{0};  // written by the service thread only
};
extern PositionRing PositionRecords;

// Output side: false (record dropped; the next one carries the position on) when the ring is full.
bool PushPositionRecord(const PositionRecord& record);

// Nanoseconds of std::chrono::steady_clock.
int64_t SteadyNowNs();
// `frames` at `rate` in nanoseconds, without overflow for any run length.
int64_t FramesToNs(uint64_t frames, int32_t rate);

// The service thread runs from the first timer or music start until ResetSoundSystem.
void EnsureSoundService();
void StopSoundService();  // joins the thread, empties the ring
// Main thread: a new session (records of earlier ones are dropped) and whether the service
// publishes positions (while music plays). A start (publishing) also sets the position to 0, 0.
uint32_t BeginPositionSession(bool publishing);

// What the last configuration selected (for the tests and the set-up's report).
enum class SdlOutputKind { kNone, kDevice, kSilent };
SdlOutputKind CurrentSdlOutput();
OutputFormat CurrentSdlFormat();
