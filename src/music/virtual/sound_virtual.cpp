// The sound system in virtual time: no device and no threads. Time moves only when the capture
// runner (or a test) calls VirtualAdvanceTime; the music is rendered in pieces of at most 128
// frames, cut also at every timer deadline, and each timer callback runs on the calling thread
// exactly when the rendered audio has reached its deadline. Same calls, same output.
#include "music/virtual/sound_virtual.h"

#include <algorithm>

#include "music/sound.h"
#include "music/sound_internal.h"

namespace {

struct VirtualSoundState {
  bool initialised = false;
  bool configured = false;
  bool silent = false;  // "no sound": the music advances, the kept audio is silence
  OutputFormat format{kVirtualSampleRate, 2, kDefaultInterpolationTaps};
  uint64_t now = 0;  // frames at 48000 Hz since the reset
  bool keepAudio = false;
  std::vector<int16_t> audio;
  TimerTable timers{};
  SoundModule* playing = nullptr;
  GainRamp ramp;
  bool advancing = false;  // inside VirtualAdvanceTime (a callback must not nest it)
};
VirtualSoundState Virtual;

uint64_t NextDeadline() {
  uint64_t next = kNoTimerDeadline;
  for (const TimerSlot& slot : Virtual.timers)
    if (slot.callback != nullptr) next = std::min(next, TimerSlotNextDeadline(slot, kVirtualSampleRate));
  return next;
}

void RenderVirtualPiece(int frames) {
  int16_t piece[kMaxPieceFrames * 2] = {};
  if (Virtual.playing != nullptr) {
    RenderMusicPiece(Virtual.playing, Virtual.format, Virtual.ramp, piece, frames);
    const PositionValue position = PlayerPosition(Virtual.playing);
    MusicPosition.order.store(position.order);
    MusicPosition.row.store(position.row);
    if (Virtual.silent) std::fill(piece, piece + frames * 2, int16_t{0});
  }
  if (Virtual.keepAudio) Virtual.audio.insert(Virtual.audio.end(), piece, piece + frames * 2);
}

void SelectVirtualOutput(bool silent, int taps) {
  Virtual.configured = true;
  Virtual.silent = silent;
  Virtual.format = OutputFormat{kVirtualSampleRate, 2, taps};
}

bool IsLoaded(SoundModule* module) {
  return std::find(LoadedModules.begin(), LoadedModules.end(), module) != LoadedModules.end();
}

}  // namespace

void InitSoundSystem(uint16_t /*pspSelector: the environment is the process's own here*/) {
  Virtual.initialised = true;
}

void ConfigureSoundAutomatically() {
  if (!Virtual.initialised) {
    SoundError = kSoundNotReady;
    return;
  }
  SelectVirtualOutput(false, kDefaultInterpolationTaps);
}

void ConfigureSoundManually() {
  if (!Virtual.initialised) {
    SoundError = kSoundNotReady;
    return;
  }
  static constexpr int kTaps[] = {1, 2, 4, 8};
  std::vector<SetupField> fields = {
      {"output device", {"virtual output", "no sound"}, 0},
      {"interpolation", {"1 tap (nearest)", "2 taps (linear)", "4 taps (cubic)", "8 taps (sinc)"}, 3},
  };
  const int32_t result = RunSoundSetupScreen(fields);
  if (result != kSoundOk) {
    SoundError = result;
    return;
  }
  SelectVirtualOutput(fields[0].chosen == 1, kTaps[fields[1].chosen]);
}

void StartMusic(SoundModule* module) {
  if (!Virtual.initialised || module == nullptr || !IsLoaded(module)) {
    SoundError = kSoundNotReady;
    return;
  }
  if (!Virtual.configured) SelectVirtualOutput(false, kDefaultInterpolationTaps);
  StopMusic();
  if (!PrepareModuleForStart(module, Virtual.format)) return;
  MusicVolumeTarget.store(kFullMusicVolume);
  ResetGainRamp(Virtual.ramp);
  MusicPosition.order.store(0);
  MusicPosition.row.store(0);
  Virtual.playing = module;
  CurrentModule = module;
}

void StopMusic() {
  Virtual.playing = nullptr;
  CurrentModule = nullptr;
}

void AddTimerCallback(TimerCallback callback, int32_t period) {
  AddTimerSlot(Virtual.timers, callback, period, static_cast<int64_t>(Virtual.now));
}

void RemoveTimerCallback(TimerCallback callback) { RemoveTimerSlots(Virtual.timers, callback); }

void ResetSoundSystem() {
  StopMusic();
  Virtual = VirtualSoundState{};
  ResetSoundCommon();
}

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
    RunTimersDueBy(Virtual.timers, Virtual.now, kVirtualSampleRate);
  }
  Virtual.advancing = false;
}

uint64_t VirtualTimeFrames() { return Virtual.now; }

const std::vector<int16_t>& VirtualRenderedAudio() { return Virtual.audio; }

void VirtualKeepAudio(bool keep) { Virtual.keepAudio = keep; }

void VirtualForgetAudio() { Virtual.audio.clear(); }
