// The virtual-time backend's output (sound_output.h): no device and no threads. Time moves only
// when the capture runner (or a test) calls VirtualAdvanceTime, configured or not; the music is
// rendered in pieces of at most 128 frames, cut also at every timer deadline, and each timer
// callback runs on the calling thread exactly when the rendered audio has reached its deadline.
// Same calls, same output.
#include "music/virtual/sound_virtual.h"

#include <algorithm>

#include "music/sound.h"
#include "music/sound_internal.h"
#include "music/sound_output.h"

namespace {

struct VirtualSoundState {
  bool silent = false;  // "no sound": the music advances, the kept audio is silence
  OutputFormat format{kVirtualSampleRate, 2, kDefaultInterpolationTaps};
  uint64_t now = 0;  // frames at 48000 Hz since the reset
  bool keepAudio = false;
  std::vector<int16_t> audio;
  Playback playback;
  bool advancing = false;  // inside VirtualAdvanceTime (a callback must not nest it)
};
VirtualSoundState Virtual;

uint64_t NextDeadline() {
  uint64_t next = kNoTimerDeadline;
  for (const TimerSlot& slot : SoundTimers)
    if (slot.callback != nullptr) next = std::min(next, TimerSlotNextDeadline(slot, kVirtualSampleRate));
  return next;
}

void RenderVirtualPiece(int frames) {
  int16_t piece[kMaxPieceFrames * 2] = {};
  if (Virtual.playback.module != nullptr) {
    RenderPlayback(Virtual.playback, Virtual.format, piece, frames);
    const PositionValue position = PlayerPosition(Virtual.playback.module);
    MusicPosition.order.store(position.order);
    MusicPosition.row.store(position.row);
    if (Virtual.silent) std::fill(piece, piece + frames * 2, int16_t{0});
  }
  if (Virtual.keepAudio) Virtual.audio.insert(Virtual.audio.end(), piece, piece + frames * 2);
}

int32_t OpenVirtualOutput(bool silent, int taps, OutputFormat& format) {
  Virtual.silent = silent;
  Virtual.format = OutputFormat{kVirtualSampleRate, 2, taps};
  format = Virtual.format;
  return kSoundOk;
}

}  // namespace

int32_t OpenAutomaticOutput(OutputFormat& format) {
  return OpenVirtualOutput(false, kDefaultInterpolationTaps, format);
}

std::vector<SetupField> OutputSetupFields() {
  return {
      {"output device", {"virtual output", "no sound"}, 0},
      InterpolationSetupField(),
  };
}

int32_t OpenChosenOutput(const std::vector<SetupField>& fields, OutputFormat& format) {
  return OpenVirtualOutput(fields[0].chosen == 1, ChosenInterpolationTaps(fields[1]), format);
}

void CloseOutput() { Virtual.silent = false; }

void StartOutput(SoundModule* module) { Virtual.playback = StartedPlayback(module); }

void StopOutput() { Virtual.playback = Playback{}; }

int64_t TimerClockNow() { return static_cast<int64_t>(Virtual.now); }
// Virtual time runs on the caller's thread, only inside VirtualAdvanceTime: nothing to start or
// to lock against.
void StartTimerClock() {}
void LockTimerClock() {}
void UnlockTimerClock() {}

void ResetOutput() { Virtual = VirtualSoundState{}; }

void VirtualAdvanceTime(uint32_t frames) {
  if (Virtual.advancing) return;
  Virtual.advancing = true;
  const uint64_t end = Virtual.now + frames;
  while (Virtual.now < end) {
    // The piece ends at the first of: the end, 128 frames on, the next timer deadline (always
    // later than now, since every callback due by now has run).
    const uint64_t pieceEnd = std::min({end, Virtual.now + kMaxPieceFrames, NextDeadline()});
    RenderVirtualPiece(static_cast<int>(pieceEnd - Virtual.now));
    Virtual.now = pieceEnd;
    RunTimersDueBy(SoundTimers, Virtual.now, kVirtualSampleRate);
  }
  Virtual.advancing = false;
}

uint64_t VirtualTimeFrames() { return Virtual.now; }

const std::vector<int16_t>& VirtualRenderedAudio() { return Virtual.audio; }

void VirtualKeepAudio(bool keep) { Virtual.keepAudio = keep; }

void VirtualForgetAudio() { Virtual.audio.clear(); }
