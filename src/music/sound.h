#pragma once
// The sound system: plays the XM music on the host's audio device (or silently), offers the
// timer service that drives the frame clock, and reports the music position.
#include <atomic>
#include <cstdint>

struct SoundModule;  // a loaded module; opaque to the show

// Error codes left in SoundError; PrintSoundError prints each one's text.
enum SoundErrorCode : int32_t {
  kSoundOk = 0,
  kSoundFileMissing = 1,     // the module file is missing or unreadable
  kSoundNotXm = 2,           // not an XM module
  kSoundXmTooOld = 3,        // an XM module older than version 0104h
  kSoundTruncated = 4,       // the header's pattern or instrument data run past the file's end
  kSoundModuleRejected = 5,  // the player could not open the module
  kSoundSetupCancelled = 6,  // the manual set-up screen was left with Escape
  kSoundSetupFailed = 7,     // the manual set-up screen could not run (no terminal)
  kSoundDeviceFailed = 8,    // the chosen output device could not be opened
  kSoundTooManyTimers = 9,   // a fifth timer callback
  kSoundNotReady = 10,       // an operation before InitSoundSystem or without a module
  kSoundOutOfMemory = 11,
};

// Last error, 0 when none. Main thread only.
extern int32_t SoundError;

// The position of the music as heard: order index of the pattern playing and one more than the
// index of the row playing; both 0 until the first row starts. Written by the audio side,
// read by the main thread, each value as one whole read.
struct MusicPositionValues {
  std::atomic<uint16_t> order{0};
  std::atomic<uint16_t> row{0};
};
extern MusicPositionValues MusicPosition;

using TimerCallback = void (*)();

void InitSoundSystem(uint16_t pspSelector);
// Each opens an output (closing the one before, which stops the music); the manual one asks on
// the terminal's set-up screen first.
void ConfigureSoundManually();
void ConfigureSoundAutomatically();
void PrintSoundError(int32_t code);
SoundModule* LoadMusicModule(const char* fileName);
// Gain of the mixed output: 200 is unity (0 dB), 100 half.
void SetAmplification(int32_t amplification);
// Plays `module` from its start; refused (kSoundNotReady) before InitSoundSystem and a
// configuration, or for a module not loaded.
void StartMusic(SoundModule* module);
// Calls `callback` 1193182 / period times a second from the timer thread. At most four at once.
void AddTimerCallback(TimerCallback callback, int32_t period);
// Returns once `callback` can no longer run.
void RemoveTimerCallback(TimerCallback callback);
// 0..128, larger counts as 128; ramped per sample.
void SetMusicVolume(int32_t volume);
void StopMusic();
void FreeMusicModule(SoundModule* module);

// Everything back to the state before InitSoundSystem (stops output and timers, frees modules).
void ResetSoundSystem();
