// The SDL backend's output (sound_output.h): the music is rendered in the device's callback (or,
// with no device, by a silent thread at the real rate), and the heard position reaches
// MusicPosition through the service thread (sound_sdl_internal.h), which is the timer clock too.
//
// Who touches a playing module's player: only the output. StartMusic readies the player on the
// main thread and StartOutput hands it over under the device lock (or the silent thread's
// mutex); StopOutput takes it back the same way. The callback runs under that same lock, so the
// hand-over is clean.
#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "music/sdl/sound_sdl_internal.h"
#include "music/sound.h"
#include "music/sound_internal.h"
#include "music/sound_output.h"

namespace {

constexpr int32_t kDefaultRate = 48000;
constexpr int kDefaultBufferFrames = 1024;
constexpr int32_t kLowestRate = 8000;     // what the player can render
constexpr int32_t kHighestRate = 192000;

struct SdlSoundState {
  bool audioSubsystem = false;  // SDL_InitSubSystem(SDL_INIT_AUDIO) succeeded
  SdlOutputKind kind = SdlOutputKind::kNone;
  SDL_AudioDeviceID device = 0;
  OutputFormat format;
  int bufferFrames = kDefaultBufferFrames;  // the device's buffer, the latency estimate
  // What the output renders and the position session it belongs to: handed over under the
  // device lock or SilentMutex.
  Playback playback;
  uint32_t session = 0;
};
SdlSoundState Sdl;

// The silent output's thread and what it shares with the main thread.
std::mutex SilentMutex;
std::condition_variable SilentWake;
std::thread SilentThread;
bool SilentStop = false;    // under SilentMutex
int64_t SilentStartNs = 0;  // under SilentMutex

PositionRecord RecordAfterPiece(int64_t heardAtNs) {
  const PositionValue position = PlayerPosition(Sdl.playback.module);
  return PositionRecord{heardAtNs, Sdl.session, position.order, position.row};
}

// SDL's audio thread, under the device lock. Piece by piece: render, copy out, record when the
// piece's end will be heard (now + the buffer the device still plays + the frames before it).
void AudioCallback(void* /*unused*/, Uint8* stream, int length) {
  const int64_t now = SteadyNowNs();
  const int channels = Sdl.format.channels;
  const size_t frameBytes = static_cast<size_t>(channels) * sizeof(int16_t);
  const size_t bytes = length > 0 ? static_cast<size_t>(length) : 0;
  const size_t frames = bytes / frameBytes;
  std::memset(stream, 0, bytes);
  Playback& playback = Sdl.playback;
  if (playback.module == nullptr) return;
  int16_t piece[kMaxPieceFrames * 2];
  for (size_t done = 0; done < frames;) {
    const int count = static_cast<int>(std::min<size_t>(kMaxPieceFrames, frames - done));
    RenderPlayback(playback, Sdl.format, piece, count);
    std::memcpy(stream + done * frameBytes, piece, static_cast<size_t>(count) * frameBytes);
    done += static_cast<size_t>(count);
    const uint64_t ahead = static_cast<uint64_t>(Sdl.bufferFrames) + done;
    PushPositionRecord(RecordAfterPiece(now + FramesToNs(ahead, Sdl.format.rate)));
  }
}

// The silent output: renders and discards a piece each time the real clock has reached its end.
void SilentLoop() {
  int16_t piece[kMaxPieceFrames * 2];
  std::unique_lock<std::mutex> lock(SilentMutex);
  while (!SilentStop) {
    Playback& playback = Sdl.playback;
    if (playback.module == nullptr) {
      SilentWake.wait(lock);
      continue;
    }
    const uint64_t end = playback.frames + kMaxPieceFrames;
    const int64_t due = SilentStartNs + FramesToNs(end, Sdl.format.rate);
    if (SteadyNowNs() < due) {
      SilentWake.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(due)));
      continue;
    }
    RenderPlayback(playback, Sdl.format, piece, kMaxPieceFrames);
    PushPositionRecord(RecordAfterPiece(due));
  }
}

void OpenSilentOutput(const OutputFormat& format) {
  Sdl.kind = SdlOutputKind::kSilent;
  Sdl.format = format;
  {
    std::lock_guard<std::mutex> lock(SilentMutex);
    SilentStop = false;
  }
  SilentThread = std::thread(SilentLoop);
}

bool UsableFormat(const SDL_AudioSpec& granted) {
  return (granted.channels == 1 || granted.channels == 2) && granted.freq >= kLowestRate &&
         granted.freq <= kHighestRate;
}

// Opens `name` (nullptr: the default device) paused. With `allowChanges` it takes the rate and
// channel count the device prefers, as long as the player can render them.
bool OpenDeviceOutput(const char* name, const OutputFormat& wanted, int bufferFrames, bool allowChanges) {
  SDL_AudioSpec want{};
  want.freq = wanted.rate;
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(wanted.channels);
  want.samples = static_cast<Uint16>(bufferFrames);
  want.callback = AudioCallback;
  SDL_AudioSpec have{};
  const int changes = allowChanges ? SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE : 0;
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(name, 0, &want, &have, changes);
  if (device != 0 && !UsableFormat(have)) {  // let SDL convert instead
    SDL_CloseAudioDevice(device);
    device = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
  }
  if (device == 0) return false;
  Sdl.device = device;
  Sdl.kind = SdlOutputKind::kDevice;
  Sdl.format = OutputFormat{have.freq, have.channels, wanted.interpolationTaps};
  Sdl.bufferFrames = have.samples > 0 ? have.samples : bufferFrames;
  return true;
}

bool StartAudioSubsystem() {
  if (!Sdl.audioSubsystem) Sdl.audioSubsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  return Sdl.audioSubsystem;
}

// Hands `module` to the output, or takes it back (nullptr).
void HandOver(SoundModule* module, uint32_t session) {
  auto assign = [&] {
    Sdl.playback = StartedPlayback(module);
    Sdl.session = session;
  };
  if (Sdl.kind == SdlOutputKind::kDevice) {
    if (module == nullptr) SDL_PauseAudioDevice(Sdl.device, 1);
    SDL_LockAudioDevice(Sdl.device);
    assign();
    SDL_UnlockAudioDevice(Sdl.device);
    if (module != nullptr) SDL_PauseAudioDevice(Sdl.device, 0);
  } else if (Sdl.kind == SdlOutputKind::kSilent) {
    {
      std::lock_guard<std::mutex> lock(SilentMutex);
      assign();
      SilentStartNs = SteadyNowNs();
    }
    SilentWake.notify_all();
  }
}

std::vector<std::string> PlaybackDeviceNames() {
  std::vector<std::string> names = {"default device"};
  if (Sdl.audioSubsystem) {
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
      const char* name = SDL_GetAudioDeviceName(i, 0);
      if (name != nullptr) names.emplace_back(name);
    }
  } else {
    names.clear();  // no SDL audio: silence is the only choice
  }
  names.emplace_back("no sound");
  return names;
}

}  // namespace

SdlOutputKind CurrentSdlOutput() { return Sdl.kind; }
OutputFormat CurrentSdlFormat() { return Sdl.format; }

int32_t OpenAutomaticOutput(OutputFormat& format) {
  const OutputFormat wanted{kDefaultRate, 2, kDefaultInterpolationTaps};
  if (!StartAudioSubsystem() || !OpenDeviceOutput(nullptr, wanted, kDefaultBufferFrames, true))
    OpenSilentOutput(wanted);  // no device: the music still runs, in real time
  format = Sdl.format;
  return kSoundOk;
}

std::vector<SetupField> OutputSetupFields() {
  StartAudioSubsystem();
  return {
      {"output device", PlaybackDeviceNames(), 0},
      {"mixing rate", {"22050 Hz", "44100 Hz", "48000 Hz"}, 2},
      {"channels", {"stereo", "mono"}, 0},
      InterpolationSetupField(),
      {"buffer length", {"512 frames", "1024 frames", "2048 frames", "4096 frames"}, 1},
  };
}

int32_t OpenChosenOutput(const std::vector<SetupField>& fields, OutputFormat& format) {
  static constexpr int32_t kRates[] = {22050, 44100, 48000};
  static constexpr int kBuffers[] = {512, 1024, 2048, 4096};
  const std::vector<std::string>& devices = fields[0].values;
  const OutputFormat wanted{kRates[fields[1].chosen], fields[2].chosen == 0 ? 2 : 1,
                            ChosenInterpolationTaps(fields[3])};
  const size_t device = static_cast<size_t>(fields[0].chosen);
  if (device + 1 == devices.size()) {
    OpenSilentOutput(wanted);
  } else {
    const char* name = device == 0 ? nullptr : devices[device].c_str();
    if (!OpenDeviceOutput(name, wanted, kBuffers[fields[4].chosen], false)) return kSoundDeviceFailed;
  }
  format = Sdl.format;
  return kSoundOk;
}

void CloseOutput() {
  if (Sdl.kind == SdlOutputKind::kDevice) SDL_CloseAudioDevice(Sdl.device);
  if (Sdl.kind == SdlOutputKind::kSilent) {
    {
      std::lock_guard<std::mutex> lock(SilentMutex);
      SilentStop = true;
    }
    SilentWake.notify_all();
    SilentThread.join();
  }
  Sdl.device = 0;
  Sdl.kind = SdlOutputKind::kNone;
}


void StartOutput(SoundModule* module) {
  EnsureSoundService();
  HandOver(module, BeginPositionSession(true));
}

void StopOutput() {
  HandOver(nullptr, 0);
  BeginPositionSession(false);
}

void ResetOutput() {
  StopSoundService();
  if (Sdl.audioSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  Sdl = SdlSoundState{};
}
