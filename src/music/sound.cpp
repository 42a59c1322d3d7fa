// The sound system's state machine, one for every backend: initialised, then configured (an
// output open), then playing a module; the timers beside it on the backend's clock. What
// differs between the backends lies below the output seam (sound_output.h), so the show meets
// the same rules everywhere: nothing plays before an output is configured, a new configuration
// stops the music and closes the old output first, and a reset puts everything back.
#include "music/sound.h"

#include "music/sound_internal.h"
#include "music/sound_output.h"

TimerTable SoundTimers{};

namespace {

struct SoundState {
  bool initialised = false;  // InitSoundSystem has been called
  bool configured = false;   // an output is open
  OutputFormat format;       // the open output's
};
SoundState Sound;

// Main thread: closes the output that is open (the music stops first).
void CloseOpenOutput() {
  StopMusic();
  if (Sound.configured) CloseOutput();
  Sound.configured = false;
}

// Refused before InitSoundSystem; else the old output closes for the new one.
bool BeginConfiguration() {
  if (!Sound.initialised) {
    SoundError = kSoundNotReady;
    return false;
  }
  CloseOpenOutput();
  return true;
}

void TakeOpenResult(int32_t result) {
  Sound.configured = result == kSoundOk;
  if (result != kSoundOk) SoundError = result;
}

}  // namespace

void InitSoundSystem(uint16_t /*pspSelector: the environment is the process's own here*/) {
  Sound.initialised = true;
}

void ConfigureSoundAutomatically() {
  if (BeginConfiguration()) TakeOpenResult(OpenAutomaticOutput(Sound.format));
}

void ConfigureSoundManually() {
  if (!BeginConfiguration()) return;
  std::vector<SetupField> fields = OutputSetupFields();
  const int32_t result = RunSoundSetupScreen(fields);
  TakeOpenResult(result == kSoundOk ? OpenChosenOutput(fields, Sound.format) : result);
}

void StartMusic(SoundModule* module) {
  if (!Sound.initialised || !Sound.configured || !IsLoadedModule(module)) {
    SoundError = kSoundNotReady;
    return;
  }
  StopMusic();
  if (!PrepareModuleForStart(module, Sound.format)) return;
  MusicVolumeTarget.store(kFullMusicVolume);
  MusicPosition.order.store(0);
  MusicPosition.row.store(0);
  StartOutput(module);
  CurrentModule = module;
}

void StopMusic() {
  if (CurrentModule == nullptr) return;
  StopOutput();
  CurrentModule = nullptr;
}

void AddTimerCallback(TimerCallback callback, int32_t period) {
  StartTimerClock();
  LockTimerClock();
  AddTimerSlot(SoundTimers, callback, period, TimerClockNow());
  UnlockTimerClock();
}

void RemoveTimerCallback(TimerCallback callback) {
  LockTimerClock();
  RemoveTimerSlots(SoundTimers, callback);
  UnlockTimerClock();
}

void ResetSoundSystem() {
  CloseOpenOutput();
  ResetOutput();  // the clock's thread has ended: the timers can be put back directly
  SoundTimers = TimerTable{};
  Sound = SoundState{};
  ResetSoundCommon();
}
