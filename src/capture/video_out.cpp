// A video of the capture through Debian's ffmpeg program, started as a child process with an
// argument vector (no shell). The 320 x 200 frames go raw down its standard input and the sound
// down descriptor 3; ffmpeg widens the pixels by whole factors, nearest neighbour, and encodes.
//
// ffmpeg reads its two inputs at its own pace, and may want more sound before it takes the next
// picture or the other way round, so neither pipe is ever waited on alone: both are written
// without blocking, and the capture waits (on both at once) only when one of them has fallen
// more than a few frames behind.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "capture/capture.h"

extern char** environ;

VideoOutState VideoOut;

namespace {

constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 200;
constexpr std::size_t kFrameBytes = kFrameWidth * kFrameHeight * 3;
[[maybe_unused]] constexpr int kAudioDescriptor = 3;  // ffmpeg's pipe:3 (no child process in WebAssembly)
// How far ffmpeg may lag before the capture waits for it. When both streams lag by a few frames
// ffmpeg is simply slower than the show, and the capture waits; when only one lags, ffmpeg may be
// reading ahead in the other (raw sound comes in packets of 1024 sample frames, more than a frame
// lasts at 240 frames a second), so that one is let grow much further before the capture waits.
constexpr std::size_t kVideoBacklog = 8 * kFrameBytes;
constexpr std::size_t kAudioBacklog = 4 * 4096;
constexpr std::size_t kVideoBacklogAlone = 64 * kFrameBytes;
constexpr std::size_t kAudioBacklogAlone = 4 << 20;
constexpr int kPipeBytes = 1 << 20;

bool EndsWith(const std::string& text, const char* tail) {
  const std::size_t length = std::strlen(tail);
  return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

std::size_t Pending(const std::vector<uint8_t>& bytes, std::size_t sent) { return bytes.size() - sent; }

// Writes what the pipe takes now. False when ffmpeg has gone.
bool WriteSome(int fd, std::vector<uint8_t>& bytes, std::size_t& sent) {
  while (sent < bytes.size()) {
    const ssize_t written = write(fd, bytes.data() + sent, bytes.size() - sent);
    if (written > 0) {
      sent += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return false;
  }
  // Taken bytes leave the front once they are half the buffer, so it never grows with the show.
  if (sent == bytes.size()) {
    bytes.clear();
    sent = 0;
  } else if (sent > bytes.size() / 2) {
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(sent));
    sent = 0;
  }
  return true;
}

struct Backlog {
  std::size_t video, audio;          // both at once
  std::size_t videoAlone, audioAlone;  // either alone
};

bool Behind(const Backlog& limit) {
  const std::size_t video = Pending(VideoOut.video, VideoOut.videoSent);
  const std::size_t audio = Pending(VideoOut.audio, VideoOut.audioSent);
  return (video > limit.video && audio > limit.audio) || video > limit.videoAlone || audio > limit.audioAlone;
}

// One round: waits until either pipe with bytes waiting can take some, and writes to it.
void WriteRound() {
  VideoOutState& out = VideoOut;
  pollfd fds[2] = {{out.videoFd, POLLOUT, 0}, {out.audioFd, POLLOUT, 0}};
  // A pipe with nothing waiting is not waited on; -1 makes poll skip it.
  if (Pending(out.video, out.videoSent) == 0) fds[0].fd = -1;
  if (Pending(out.audio, out.audioSent) == 0) fds[1].fd = -1;
  if (poll(fds, 2, -1) < 0) {
    if (errno != EINTR) out.failed = true;
    return;
  }
  if (fds[0].revents != 0 && !WriteSome(out.videoFd, out.video, out.videoSent)) out.failed = true;
  if (fds[1].revents != 0 && !WriteSome(out.audioFd, out.audio, out.audioSent)) out.failed = true;
}

// Writes to both pipes while ffmpeg is behind `limit`.
bool Drain(const Backlog& limit) {
  while (!VideoOut.failed && Behind(limit)) WriteRound();
  return !VideoOut.failed;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Both ends of a pipe, closed on exec; ours (the write end) does not block, and the pipe holds
// more than the default 64 KiB where the system allows it.
bool MakePipe(int ends[2]) {
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  fcntl(ends[1], F_SETPIPE_SZ, kPipeBytes);  // only a wish: a smaller pipe works too
  return fcntl(ends[1], F_SETFL, O_NONBLOCK) == 0;
}

void ClosePipe(int ends[2]) {
  CloseFd(ends[0]);
  CloseFd(ends[1]);
}

#if defined(__EMSCRIPTEN__)
// Under node the WebAssembly capture is one process, which cannot start another.
int Spawn(const std::vector<std::string>&, int, int, std::string& error) {
  error = "zebcapture: --video needs ffmpeg as a child process, which the WebAssembly build cannot start; "
          "use the native zebcapture";
  return -1;
}
#else
// ffmpeg gets its own process group, so that Ctrl+C reaches only the capture, which then ends
// the show and closes the video properly.
int Spawn(const std::vector<std::string>& args, int videoRead, int audioRead, std::string& error) {
  std::vector<char*> argv;
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, videoRead, 0);
  posix_spawn_file_actions_adddup2(&actions, audioRead, kAudioDescriptor);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  pid_t child = -1;
  const int status = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (status == ENOENT) {
    error = "zebcapture: ffmpeg is not installed (Debian package ffmpeg); --video needs it";
    return -1;
  }
  if (status != 0) {
    error = std::string("zebcapture: cannot start ffmpeg: ") + std::strerror(status);
    return -1;
  }
  return child;
}
#endif

// The two pipes as ffmpeg's inputs. Both say all there is to know about them, so ffmpeg is not
// to read seconds of one to probe it while the other waits.
void AddInputs(std::vector<std::string>& args, uint32_t fps) {
  args.insert(args.end(), {"-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0", "-f", "rawvideo",
                           "-pix_fmt", "rgb24", "-video_size", "320x200", "-framerate", std::to_string(fps), "-i",
                           "pipe:0", "-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0", "-f",
                           "s16le", "-ar", "48000", "-ac", "2", "-i", "pipe:3", "-map", "0:v", "-map", "1:a"});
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
  int videoPipe[2] = {-1, -1}, audioPipe[2] = {-1, -1};
  if (!MakePipe(videoPipe) || !MakePipe(audioPipe)) {
    error = std::string("zebcapture: cannot make the pipes to ffmpeg: ") + std::strerror(errno);
    ClosePipe(videoPipe);
    ClosePipe(audioPipe);
    return false;
  }
  // A write to a pipe whose reader has gone fails with EPIPE instead of ending the capture.
  std::signal(SIGPIPE, SIG_IGN);
  VideoOut = VideoOutState{};
  VideoOut.child = Spawn(args, videoPipe[0], audioPipe[0], error);
  CloseFd(videoPipe[0]);
  CloseFd(audioPipe[0]);
  VideoOut.videoFd = videoPipe[1];
  VideoOut.audioFd = audioPipe[1];
  if (VideoOut.child < 0) {
    CloseFd(VideoOut.videoFd);
    CloseFd(VideoOut.audioFd);
    return false;
  }
  return true;
}

bool SendVideoFrame(const uint8_t* rgb, const int16_t* samples, std::size_t audioFrames) {
  VideoOutState& out = VideoOut;
  if (out.failed || out.child < 0) return false;
  out.video.insert(out.video.end(), rgb, rgb + kFrameBytes);
  // 16-bit little-endian samples: the machine's own order on every host this builds for.
  static_assert(std::endian::native == std::endian::little, "raw samples go to ffmpeg as s16le");
  const auto* bytes = reinterpret_cast<const uint8_t*>(samples);
  out.audio.insert(out.audio.end(), bytes, bytes + audioFrames * 4);
  if (!WriteSome(out.videoFd, out.video, out.videoSent) || !WriteSome(out.audioFd, out.audio, out.audioSent)) {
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
    if (Pending(out.audio, out.audioSent) == 0) CloseFd(out.audioFd);
    if (Pending(out.video, out.videoSent) == 0) CloseFd(out.videoFd);
    if (out.videoFd < 0 && out.audioFd < 0) break;
    WriteRound();
  }
  CloseFd(out.videoFd);
  CloseFd(out.audioFd);
  int status = 0;
  while (waitpid(out.child, &status, 0) < 0 && errno == EINTR) {
  }
  out.child = -1;
  if (!out.failed && WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
  if (WIFEXITED(status)) {
    std::fprintf(stderr, "zebcapture: ffmpeg failed (exit status %d)\n", WEXITSTATUS(status));
  } else {
    std::fprintf(stderr, "zebcapture: ffmpeg ended by signal %d\n", WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }
  return 1;
}

void ResetVideoOut() {
  VideoOutState& out = VideoOut;
  CloseFd(out.videoFd);
  CloseFd(out.audioFd);
  // With its inputs closed ffmpeg ends by itself; it is waited for so that none is left behind.
  if (out.child >= 0) {
    int status = 0;
    while (waitpid(out.child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  out = VideoOutState{};
}
