// The state of one run of the show and its one way down on a fatal error.
#include "show/show.h"

#include <cstdlib>

#include "host/host.h"
#include "keyboard/keyboard.h"
#include "machine/console.h"
#include "machine/videocard.h"

int32_t SceneStartTick = 0;
int32_t EndRequest = 0;
int32_t FadeOutLevel = 0;
int32_t FadeInLevel = 0;
int32_t FallbackMode = 0;
uint32_t LinearFrameBuffer = 0;
uint16_t MouseStatus = 0;
Rgb555* TexturePool = nullptr;
Rgb555* ActivePage = nullptr;
SoundModule* MusicModule = nullptr;
int32_t SceneFrame = 0;

namespace {

// What is running, so that every way out takes down exactly that, in the shutdown order.
struct Running {
  bool keyboard = false;
  bool music = false;
  bool timer = false;
};
Running running;
void* textureBlock = nullptr;

// The first half of every fatal way out: what runs taken down, the screen back in text mode.
void TakeDownToTextMode() {
  TakeDownRunning(false);
  BiosSetVideoMode(3);
}

}  // namespace

void CarveTexturePool() {
  textureBlock = std::malloc(kTextureBlockBytes);
  if (textureBlock == nullptr) FatalError("not enough memory for the texture pool (524288 bytes)\n");
  const std::size_t skip = TexturePoolOffset(reinterpret_cast<uintptr_t>(textureBlock));
  TexturePool = reinterpret_cast<Rgb555*>(static_cast<uint8_t*>(textureBlock) + skip);
  ActivePage = TexturePool;
}

// The next multiple of 131072 strictly above the block's start, even when the start is one
// itself: 1 to 131072 bytes in, so three whole pages always fit inside the 524288-byte block.
std::size_t TexturePoolOffset(uintptr_t blockStart) {
  return kTexturePageBytes - blockStart % kTexturePageBytes;
}

void StartKeyboardHandler() {
  InstallKeyboardHandler();
  running.keyboard = true;
}

// Recorded as running before SoundError is looked at: a start that failed is stopped as well.
void StartShowMusic() {
  StartMusic(MusicModule);
  running.music = true;
}

void StartFrameClock() {
  TickCount.store(0);
  AddTimerCallback(OnTimerTick, kFrameClockPeriod);
  running.timer = true;
}

void TakeDownRunning(bool freeModule) {
  if (running.timer) RemoveTimerCallback(OnTimerTick);
  running.timer = false;
  if (running.music) StopMusic();
  running.music = false;
  if (freeModule && MusicModule != nullptr) {
    FreeMusicModule(MusicModule);
    MusicModule = nullptr;
  }
  if (running.keyboard) RestoreKeyboardHandler();
  running.keyboard = false;
}

void FatalError(const char* message) {
  TakeDownToTextMode();
  ConsolePrint(message);
  EndProcess(1);
}

// The code of the failure as it was seen, taken before anything is taken down.
void FatalSoundError() {
  const int32_t code = SoundError;
  TakeDownToTextMode();
  PrintSoundError(code);
  EndProcess(1);
}

void ResetShowState() {
  SceneStartTick = EndRequest = FadeOutLevel = FadeInLevel = FallbackMode = 0;
  LinearFrameBuffer = 0;
  MouseStatus = 0;
  std::free(textureBlock);
  textureBlock = nullptr;
  TexturePool = ActivePage = nullptr;
  MusicModule = nullptr;
  SceneFrame = 0;
  running = Running{};
}
