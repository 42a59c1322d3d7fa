#pragma once
// The state of one run of the show: the process-wide values that tie the scenes to the timeline,
// the texture pool, and the one way down on a fatal error. Everything the way down takes apart
// (the frame clock, the music, the keyboard handler) lies below this layer, and is started
// through it so that it knows what runs.
#include <cstddef>
#include <cstdint>

#include "music/sound.h"
#include "show/pixel.h"

inline constexpr std::size_t kTexturePageBytes = 131072;  // 256 x 256 Rgb555
inline constexpr std::size_t kTextureBlockBytes = 524288;

extern int32_t SceneStartTick;
extern int32_t EndRequest;
extern int32_t FadeOutLevel;
extern int32_t FadeInLevel;
extern int32_t FallbackMode;
extern uint32_t LinearFrameBuffer;  // linear address, 0 when no VESA mode was set
extern uint16_t MouseStatus;
extern Rgb555* TexturePool;         // three TexturePages on a 131072-byte boundary
extern Rgb555* ActivePage;
extern SoundModule* MusicModule;
// The current scene's time in ticks, TickCount - SceneStartTick, set by the 3D and title scenes.
extern int32_t SceneFrame;

// The texture pool carved out of its heap block, ActivePage on its first page.
void CarveTexturePool();
// How far into the texture block, which starts at `blockStart`, the texture pool begins.
std::size_t TexturePoolOffset(uintptr_t blockStart);

// The three things that run once start-up is far enough, each started here and recorded as
// running: the keyboard handler, the music (MusicModule) and the frame clock (TickCount from 0,
// OnTimerTick on the sound system's timer).
void StartKeyboardHandler();
void StartShowMusic();
void StartFrameClock();
// Takes down what runs, in the shutdown order: the frame clock, the music, the module (when
// `freeModule`), the keyboard handler.
void TakeDownRunning(bool freeModule);

// A fatal error: take down what runs, switch to text mode, print `message` (code page 437,
// printed as it is) and end with status 1.
[[noreturn]] void FatalError(const char* message);
// The same way down for a sound system failure, printing the sound system's own text.
[[noreturn]] void FatalSoundError();

// Every value of the run back to its start, the texture block freed (for the tests).
void ResetShowState();
