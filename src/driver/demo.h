#pragma once
// The main routine: start-up, the timeline of six loops, shutdown and the closing text, and the
// process-wide values that tie the scenes to the timeline.
#include <cstdint>

#include "music/sound.h"
#include "video/pixel.h"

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

// The show: takes the command line, never returns.
[[noreturn]] void ZebMain(int argc, char** argv);

// A fatal error: take down what runs (timer callback, music, keyboard handler) in the shutdown
// order, switch to text mode, print `message` (code page 437, printed as it is) and end with
// status 1.
[[noreturn]] void FatalError(const char* message);

// Two pieces of the timeline the host's pace and input are tested with: the start of every
// pass of every loop, and the browser's loop up to the end of its fade-out.
void BeginPass();
void RunBrowser();

// How far into the texture block, which starts at `blockStart`, the texture pool begins.
std::size_t TexturePoolOffset(uintptr_t blockStart);

// Every value of the main routine back to its start (for the tests).
void ResetDemoState();
