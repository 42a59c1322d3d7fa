// Rendering the music: libopenmpt mixes float samples, the gain (volume x amplification) is
// applied here per sample with a short linear glide so a change never clicks, and the result is
// rounded and clamped to 16 bits without dither, so the same inputs always give the same output.
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>

#include "music/sound_internal.h"

namespace {

// libopenmpt's float output has full scale at 1.0; 16-bit full scale is 32768.
constexpr double kSample16Scale = 32768.0;

uint16_t ClampToU16(int32_t value) {
  return static_cast<uint16_t>(std::clamp<int32_t>(value, 0, 0xFFFF));
}

// The gain for the next frame, moving the glide one frame on. A new target starts a new glide
// from wherever the gain is now, so it always takes kRampMilliseconds whatever the distance.
inline double NextGain(GainRamp& ramp) {
  if (ramp.remaining > 0) {
    --ramp.remaining;
    ramp.current = ramp.remaining == 0 ? ramp.target : ramp.current + ramp.step;
  }
  return ramp.current;
}

void RetargetRamp(GainRamp& ramp, int32_t rate) {
  const double target = TargetGain();
  if (target == ramp.target) return;
  const int64_t frames = std::max<int64_t>(1, static_cast<int64_t>(rate) * kRampMilliseconds / 1000);
  ramp.target = target;
  ramp.step = (target - ramp.current) / static_cast<double>(frames);
  ramp.remaining = frames;
}

}  // namespace

double TargetGain() {
  const double volume = MusicVolumeTarget.load(std::memory_order_relaxed);
  const double amplification = AmplificationTarget.load(std::memory_order_relaxed);
  return volume / kFullMusicVolume * amplification / kUnityAmplification;
}

void ResetGainRamp(GainRamp& ramp) {
  ramp.current = ramp.target = TargetGain();
  ramp.step = 0.0;
  ramp.remaining = 0;
}

int16_t FloatToSample16(double value) {
  const double scaled = value * kSample16Scale;
  if (!(scaled == scaled)) return 0;  // NaN
  if (scaled >= 32767.0) return 32767;
  if (scaled <= -32768.0) return -32768;
  // In range now, so the conversion is defined; floor(x + 0.5) rounds halves upward alike on
  // both sides of zero, independent of the rounding mode.
  return static_cast<int16_t>(std::floor(scaled + 0.5));
}

bool PrepareModuleForStart(SoundModule* module, const OutputFormat& format) {
  if (module->played || module->player == nullptr) {
    if (module->player != nullptr) openmpt_module_destroy(module->player);
    int error = 0;
    module->player = openmpt_module_create_from_memory2(
        module->bytes.data(), module->bytes.size(), openmpt_log_func_silent, nullptr,
        openmpt_error_func_ignore, nullptr, &error, nullptr, nullptr);
    if (module->player == nullptr) {
      SoundError = error == OPENMPT_ERROR_OUT_OF_MEMORY ? kSoundOutOfMemory : kSoundModuleRejected;
      return false;
    }
    module->played = false;
  }
  openmpt_module_set_repeat_count(module->player, -1);  // after the last order: the restart position
  openmpt_module_set_render_param(module->player, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH,
                                  format.interpolationTaps);
  module->played = true;  // it will have moved on by the next start
  return true;
}

void RenderMusicPiece(SoundModule* module, const OutputFormat& format, GainRamp& ramp,
                      int16_t* out, int frames) {
  float mixed[kMaxPieceFrames * 2];
  const int count = std::clamp(frames, 0, kMaxPieceFrames);
  const int channels = format.channels == 1 ? 1 : 2;
  const size_t got =
      channels == 2
          ? openmpt_module_read_interleaved_float_stereo(module->player, format.rate, static_cast<size_t>(count), mixed)
          : openmpt_module_read_float_mono(module->player, format.rate, static_cast<size_t>(count), mixed);
  // With endless repeat the player always fills the piece; should it not, the rest is silence.
  std::fill(mixed + got * static_cast<size_t>(channels), mixed + count * channels, 0.0f);
  RetargetRamp(ramp, format.rate);
  for (int frame = 0; frame < count; ++frame) {
    const double gain = NextGain(ramp);
    for (int c = 0; c < channels; ++c) {
      const int i = frame * channels + c;
      out[i] = FloatToSample16(static_cast<double>(mixed[i]) * gain);
    }
  }
}

Playback StartedPlayback(SoundModule* module) {
  Playback playback;
  playback.module = module;
  ResetGainRamp(playback.ramp);
  return playback;
}

void RenderPlayback(Playback& playback, const OutputFormat& format, int16_t* out, int frames) {
  const int count = std::clamp(frames, 0, kMaxPieceFrames);
  if (playback.module != nullptr) {
    RenderMusicPiece(playback.module, format, playback.ramp, out, count);
  } else {
    std::fill(out, out + count * (format.channels == 1 ? 1 : 2), int16_t{0});
  }
  playback.frames += static_cast<uint64_t>(count);
}

PositionValue PlayerPosition(SoundModule* module) {
  PositionValue value;
  value.order = ClampToU16(openmpt_module_get_current_order(module->player));
  // The player counts rows from 0; the show's row value is one more.
  const int32_t row = openmpt_module_get_current_row(module->player);
  value.row = ClampToU16(row < 0 ? 0 : std::min(row, 0xFFFE) + 1);
  return value;
}
