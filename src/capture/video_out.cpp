// A video of the capture through ffmpeg, started as a child process with an argument vector
// (no shell). The 320 x 200 frames go raw down its standard input and the sound down a second
// pipe (video_pipes.h: the system's part); ffmpeg widens the pixels by whole factors, nearest
// neighbour, and encodes.
//
// ffmpeg reads its two inputs at its own pace, and may want more sound before it takes the next
// picture or the other way round, so neither pipe is ever waited on alone: both are written
// without blocking, and the capture waits (on both at once) only when one of them has fallen
// more than a few frames behind.
#include <bit>
#include <cstdio>
#include <cstring>

#include "capture/capture.h"
#include "capture/video_pipes.h"

VideoOutState VideoOut;

namespace {

constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 200;
constexpr std::size_t kFrameBytes = kFrameWidth * kFrameHeight * 3;
// How far ffmpeg may lag before the capture waits for it. When both streams lag by a few frames
// ffmpeg is simply slower than the show, and the capture waits; when only one lags, ffmpeg may be
// reading ahead in the other (raw sound comes in packets of 1024 sample frames, more than a frame
// lasts at 240 frames a second), so that one is let grow much further before the capture waits.
constexpr std::size_t kVideoBacklog = 8 * kFrameBytes;
constexpr std::size_t kAudioBacklog = 4 * 4096;
constexpr std::size_t kVideoBacklogAlone = 64 * kFrameBytes;
constexpr std::size_t kAudioBacklogAlone = 4 << 20;

bool EndsWith(const std::string& text, const char* tail) {
  const std::size_t length = std::strlen(tail);
  return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

std::size_t Pending(const VideoPipe& pipe) { return pipe.bytes.size() - pipe.sent; }

// Writes what the pipe takes now. False when ffmpeg has gone.
bool WriteSome(VideoPipe& pipe) {
  if (!PipeWriteSome(pipe)) return false;
  // Taken bytes leave the front once they are half the buffer, so it never grows with the show.
  if (pipe.sent == pipe.bytes.size()) {
    pipe.bytes.clear();
    pipe.sent = 0;
  } else if (pipe.sent > pipe.bytes.size() / 2) {
    pipe.bytes.erase(pipe.bytes.begin(), pipe.bytes.begin() + static_cast<std::ptrdiff_t>(pipe.sent));
    pipe.sent = 0;
  }
  return true;
}

struct Backlog {
  std::size_t video, audio;          // both at once
  std::size_t videoAlone, audioAlone;  // either alone
};

bool Behind(const Backlog& limit) {
  const std::size_t video = Pending(VideoOut.video);
  const std::size_t audio = Pending(VideoOut.audio);
  return (video > limit.video && audio > limit.audio) || video > limit.videoAlone || audio > limit.audioAlone;
}

// One round: waits until either pipe with bytes waiting can take some, and writes to both.
void WriteRound() {
  VideoOutState& out = VideoOut;
  if (!WaitForPipes()) {
    out.failed = true;
    return;
  }
  if (Pending(out.video) > 0 && !WriteSome(out.video)) out.failed = true;
  if (Pending(out.audio) > 0 && !WriteSome(out.audio)) out.failed = true;
}

// Writes to both pipes while ffmpeg is behind `limit`.
bool Drain(const Backlog& limit) {
  while (!VideoOut.failed && Behind(limit)) WriteRound();
  return !VideoOut.failed;
}

// The two pipes as ffmpeg's inputs. Both say all there is to know about them, so ffmpeg is not
// to read seconds of one to probe it while the other waits.
void AddInputs(std::vector<std::string>& args, uint32_t fps) {
  args.insert(args.end(), {"-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0", "-f", "rawvideo",
                           "-pix_fmt", "rgb24", "-video_size", "320x200", "-framerate", std::to_string(fps), "-i",
                           "pipe:0", "-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0", "-f",
                           "s16le", "-ar", "48000", "-ac", "2", "-i", FfmpegAudioInput(), "-map", "0:v", "-map", "1:a"});
}

// Widening and coding of the pictures. Lossless pictures stay RGB; the others go to the 4:2:0
// YUV that every player takes, with the HD matrix that players assume for pictures of this
// size, and say so in the stream.
void AddPictureCoding(std::vector<std::string>& args, const VideoSettings& settings, bool mkv) {
  std::string scale = "scale=" + std::to_string(kFrameWidth * settings.scaleX) + ":" +
                      std::to_string(kFrameHeight * settings.scaleY) + ":flags=neighbor";
  args.insert(args.end(), {"-sws_flags", "neighbor"});
  if (!settings.lossless) {
    scale += ":out_color_matrix=bt709:out_range=tv";
    args.insert(args.end(), {"-vf", scale, "-c:v", "libx264", "-preset", "fast", "-crf", "14", "-pix_fmt", "yuv420p",
                             "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                             "-color_range", "tv"});
  } else if (mkv) {
    // Slices let ffmpeg encode one frame on several cores; the range coder keeps files small.
    args.insert(args.end(),
                {"-vf", scale, "-c:v", "ffv1", "-level", "3", "-slices", "24", "-coder", "1", "-pix_fmt", "gbrp"});
  } else {
    args.insert(args.end(),
                {"-vf", scale, "-c:v", "libx264rgb", "-qp", "0", "-preset", "veryfast", "-pix_fmt", "rgb24"});
  }
}

}  // namespace

std::vector<std::string> FfmpegArguments(const VideoSettings& settings, std::string& error) {
  const bool mkv = EndsWith(settings.path, ".mkv");
  if (!mkv && !EndsWith(settings.path, ".mp4")) {
    error = "zebcapture: the video file '" + settings.path + "' must end in .mkv or .mp4";
    return {};
  }
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
  AddInputs(args, settings.fps);
  AddPictureCoding(args, settings, mkv);
  if (mkv) {
    args.insert(args.end(), {"-c:a", "flac"});
  } else {
    args.insert(args.end(), {"-c:a", "aac", "-b:a", "256k", "-movflags", "+faststart"});
  }
  // No encoder names, dates or other varying bytes: the same show gives the same file.
  args.insert(args.end(), {"-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact",
                           "-map_metadata", "-1", settings.path});
  return args;
}

bool StartVideo(const VideoSettings& settings, std::string& error) {
  const std::vector<std::string> args = FfmpegArguments(settings, error);
  if (args.empty()) return false;
  VideoOut = VideoOutState{};
  return SpawnFfmpeg(args, error);
}

bool SendVideoFrame(const uint8_t* rgb, const int16_t* samples, std::size_t audioFrames) {
  VideoOutState& out = VideoOut;
  if (out.failed || out.child < 0) return false;
  out.video.bytes.insert(out.video.bytes.end(), rgb, rgb + kFrameBytes);
  // 16-bit little-endian samples: the machine's own order on every host this builds for.
  static_assert(std::endian::native == std::endian::little, "raw samples go to ffmpeg as s16le");
  const auto* bytes = reinterpret_cast<const uint8_t*>(samples);
  out.audio.bytes.insert(out.audio.bytes.end(), bytes, bytes + audioFrames * 4);
  if (!WriteSome(out.video) || !WriteSome(out.audio)) {
    out.failed = true;
    return false;
  }
  return Drain(Backlog{kVideoBacklog, kAudioBacklog, kVideoBacklogAlone, kAudioBacklogAlone});
}

int FinishVideo() {
  VideoOutState& out = VideoOut;
  if (out.child < 0) return 0;
  // Each stream is closed as soon as it is all sent, so ffmpeg sees its end while it may still
  // be waiting for the other.
  while (!out.failed) {
    if (Pending(out.audio) == 0) ClosePipe(out.audio);
    if (Pending(out.video) == 0) ClosePipe(out.video);
    if (out.video.handle < 0 && out.audio.handle < 0) break;
    WriteRound();
  }
  ClosePipe(out.video);
  ClosePipe(out.audio);
  const FfmpegEnd end = WaitForFfmpeg();
  if (!out.failed && end.exited && end.status == 0) return 0;
  if (end.exited) {
    std::fprintf(stderr, "zebcapture: ffmpeg failed (exit status %d)\n", end.status);
  } else {
    std::fprintf(stderr, "zebcapture: ffmpeg ended by signal %d\n", end.status);
  }
  return 1;
}

void ResetVideoOut() {
  VideoOutState& out = VideoOut;
  ClosePipe(out.video);
  ClosePipe(out.audio);
  // With its inputs closed ffmpeg ends by itself; it is waited for so that none is left behind.
  if (out.child >= 0) WaitForFfmpeg();
  out = VideoOutState{};
}
