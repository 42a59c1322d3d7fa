// The sound system in a web page: the music is rendered on the page's thread, between the show's
// passes, and played by the page's Web Audio output (web/page/zeb-audio.js), which the page keeps
// a little ahead of what is heard. Everything here counts in frames of that output's stream: the
// output plays them one after the other from the moment the sound is configured (silence while
// no music plays) and tells the page how far it has got, so "heard" is a frame of the stream.
//
// As in the live show, the music position is published when it is heard and the timer callbacks
// (the frame clock) run at their deadlines, but both on the stream's clock: when the page stalls
// and the output runs dry, the sound, the position and the frame clock stop together and go on
// together, so the picture never runs ahead of the music.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "host/web/page_contract.h"
#include "music/sound.h"
#include "music/sound_internal.h"
#include "music/web/sound_web.h"

WebSoundState WebSound;

namespace {

// The latest position record the stream has played.
void PublishHeardPosition() {
  const WebPositionRecord* latest = nullptr;
  while (WebSound.positionsRead != WebSound.positionsWritten) {
    const WebPositionRecord& record = WebSound.positions[WebSound.positionsRead % kWebPositionRecords];
    if (record.endFrame > WebSound.heard) break;
    latest = &record;
    ++WebSound.positionsRead;
  }
  if (latest != nullptr) {
    MusicPosition.order.store(latest->order);
    MusicPosition.row.store(latest->row);
  }
}

void PushPosition(const WebPositionRecord& record) {
  if (WebSound.positionsWritten - WebSound.positionsRead >= kWebPositionRecords) return;  // the next carries on
  WebSound.positions[WebSound.positionsWritten % kWebPositionRecords] = record;
  ++WebSound.positionsWritten;
}

// Positions of a stopped run are never published.
void ForgetPositions() { WebSound.positionsRead = WebSound.positionsWritten; }

bool IsLoaded(SoundModule* module) {
  return std::find(LoadedModules.begin(), LoadedModules.end(), module) != LoadedModules.end();
}

void RenderPiece(float* out, int frames) {
  int16_t piece[kMaxPieceFrames * 2];
  if (WebSound.playing == nullptr) {
    std::fill(out, out + frames * 2, 0.0f);
    WebSound.rendered += static_cast<uint64_t>(frames);
    return;
  }
  RenderMusicPiece(WebSound.playing, WebSound.format, WebSound.ramp, piece, frames);
  for (int i = 0; i < frames * 2; ++i) out[i] = static_cast<float>(piece[i]) / 32768.0f;
  WebSound.rendered += static_cast<uint64_t>(frames);
  const PositionValue position = PlayerPosition(WebSound.playing);
  PushPosition(WebPositionRecord{WebSound.rendered, position.order, position.row});
}

}  // namespace

extern "C" {

// The page's sound service, between two passes and whenever the output reports: the stream has
// been heard up to frame `heard`; positions and timers follow it, then up to `frames` further
// frames are rendered into the buffer (stereo, interleaved, -1 to 1). Returns how many.
EMSCRIPTEN_KEEPALIVE int zeb_web_sound_pump(double heard, int frames) {
  if (!WebSound.configured) return 0;
  // The stream is heard no further than it was rendered, and never backwards.
  // Converted only once within [0, rendered]: the page's figure may be anything, NaN included
  // (which no comparison lets through, so it counts as 0).
  uint64_t now = 0;
  if (heard >= static_cast<double>(WebSound.rendered)) now = WebSound.rendered;
  else if (heard > 0.0) now = std::min(static_cast<uint64_t>(heard), WebSound.rendered);
  WebSound.heard = std::max(WebSound.heard, now);
  PublishHeardPosition();
  RunTimersDueBy(WebSound.timers, WebSound.heard, WebSound.format.rate);
  const int wanted = std::clamp(frames, 0, kWebSoundBufferFrames);
  for (int done = 0; done < wanted;) {
    const int count = std::min(kMaxPieceFrames, wanted - done);
    RenderPiece(WebSound.buffer + done * 2, count);
    done += count;
  }
  return wanted;
}

EMSCRIPTEN_KEEPALIVE float* zeb_web_sound_buffer() { return WebSound.buffer; }

}  // extern "C"

void InitSoundSystem(uint16_t /*pspSelector: the page has no environment to give*/) { WebSound.initialised = true; }

void ConfigureSoundAutomatically() {
  if (!WebSound.initialised) {
    SoundError = kSoundNotReady;
    return;
  }
  const int rate = ZebPageAudioRate();
  if (rate < kWebLowestRate || rate > kWebHighestRate) {
    SoundError = kSoundDeviceFailed;
    return;
  }
  WebSound.format = OutputFormat{rate, 2, kDefaultInterpolationTaps};
  WebSound.configured = true;
}

// The set-up screen needs a terminal, which a page has not: it fails as it does natively
// without one.
void ConfigureSoundManually() {
  if (!WebSound.initialised) {
    SoundError = kSoundNotReady;
    return;
  }
  std::vector<SetupField> fields = {{"output device", {"web audio"}, 0}};
  const int32_t result = RunSoundSetupScreen(fields);
  if (result != kSoundOk) {
    SoundError = result;
    return;
  }
  ConfigureSoundAutomatically();
}

void StartMusic(SoundModule* module) {
  if (!WebSound.initialised || !WebSound.configured || module == nullptr || !IsLoaded(module)) {
    SoundError = kSoundNotReady;
    return;
  }
  StopMusic();
  if (!PrepareModuleForStart(module, WebSound.format)) return;
  MusicVolumeTarget.store(kFullMusicVolume);
  ResetGainRamp(WebSound.ramp);
  MusicPosition.order.store(0);
  MusicPosition.row.store(0);
  WebSound.playing = module;
  CurrentModule = module;
}

void StopMusic() {
  if (CurrentModule == nullptr) return;
  WebSound.playing = nullptr;
  CurrentModule = nullptr;
  ForgetPositions();
  // What the output still holds of the music is not heard: the sound stops now, as a device's.
  ZebPageAudioFlush();
}

void AddTimerCallback(TimerCallback callback, int32_t period) {
  AddTimerSlot(WebSound.timers, callback, period, static_cast<int64_t>(WebSound.heard));
}

void RemoveTimerCallback(TimerCallback callback) { RemoveTimerSlots(WebSound.timers, callback); }

void ResetSoundSystem() {
  WebSound.playing = nullptr;
  CurrentModule = nullptr;
  WebSound = WebSoundState{};
  ResetSoundCommon();
}
