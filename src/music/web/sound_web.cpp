// The web backend's output (sound_output.h): the music is rendered on the page's thread,
// between the show's passes, and played by the page's Web Audio output (web/page/zeb-audio.js),
// which the page keeps a little ahead of what is heard. Everything here counts in frames of that output's stream: the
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
#include "music/sound_output.h"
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

void RenderPiece(float* out, int frames) {
  int16_t piece[kMaxPieceFrames * 2];
  RenderPlayback(WebSound.playback, WebSound.format, piece, frames);
  for (int i = 0; i < frames * 2; ++i) out[i] = static_cast<float>(piece[i]) / 32768.0f;
  WebSound.rendered += static_cast<uint64_t>(frames);
  if (WebSound.playback.module == nullptr) return;
  const PositionValue position = PlayerPosition(WebSound.playback.module);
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
  RunTimersDueBy(SoundTimers, WebSound.heard, WebSound.format.rate);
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

int32_t OpenAutomaticOutput(OutputFormat& format) {
  const int rate = ZebPageAudioRate();
  if (rate < kWebLowestRate || rate > kWebHighestRate) return kSoundDeviceFailed;
  WebSound.format = OutputFormat{rate, 2, kDefaultInterpolationTaps};
  WebSound.configured = true;
  format = WebSound.format;
  return kSoundOk;
}

// The set-up screen needs a terminal, which a page has not: it fails as it does natively
// without one. Were there one, the page's output would be the only choice.
std::vector<SetupField> OutputSetupFields() { return {{"output device", {"web audio"}, 0}}; }

int32_t OpenChosenOutput(const std::vector<SetupField>& /*fields*/, OutputFormat& format) {
  return OpenAutomaticOutput(format);
}

// The stream goes on (the page plays silence) and keeps its count of frames: only the pump
// stops rendering until an output is configured again.
void CloseOutput() { WebSound.configured = false; }

void StartOutput(SoundModule* module) { WebSound.playback = StartedPlayback(module); }

void StopOutput() {
  WebSound.playback = Playback{};
  ForgetPositions();
  // What the output still holds of the music is not heard: the sound stops now, as a device's.
  ZebPageAudioFlush();
}

// The timers run on the stream's clock, in the pump, on the page's only thread.
int64_t TimerClockNow() { return static_cast<int64_t>(WebSound.heard); }
void StartTimerClock() {}
void LockTimerClock() {}
void UnlockTimerClock() {}

void ResetOutput() { WebSound = WebSoundState{}; }
