// The video's child and pipes on Linux: ffmpeg started with posix_spawn in a process group of its
// own (so that Ctrl+C reaches only the capture, which then ends the show and closes the video
// properly), the frames on its standard input and the sound on descriptor 3. Our ends do not
// block, and poll waits on both at once.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "capture/video_pipes.h"

extern char** environ;

namespace {

[[maybe_unused]] constexpr int kAudioDescriptor = 3;  // ffmpeg's pipe:3 (no child process in WebAssembly)
constexpr int kPipeBytes = 1 << 20;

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

void ClosePipeEnds(int ends[2]) {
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

}  // namespace

std::string FfmpegAudioInput() { return "pipe:3"; }

bool SpawnFfmpeg(const std::vector<std::string>& args, std::string& error) {
  int videoPipe[2] = {-1, -1}, audioPipe[2] = {-1, -1};
  if (!MakePipe(videoPipe) || !MakePipe(audioPipe)) {
    error = std::string("zebcapture: cannot make the pipes to ffmpeg: ") + std::strerror(errno);
    ClosePipeEnds(videoPipe);
    ClosePipeEnds(audioPipe);
    return false;
  }
  // A write to a pipe whose reader has gone fails with EPIPE instead of ending the capture.
  std::signal(SIGPIPE, SIG_IGN);
  VideoOut.child = Spawn(args, videoPipe[0], audioPipe[0], error);
  CloseFd(videoPipe[0]);
  CloseFd(audioPipe[0]);
  VideoOut.video.handle = videoPipe[1];
  VideoOut.audio.handle = audioPipe[1];
  if (VideoOut.child < 0) {
    ClosePipe(VideoOut.video);
    ClosePipe(VideoOut.audio);
    return false;
  }
  return true;
}

bool PipeWriteSome(VideoPipe& pipe) {
  const int fd = static_cast<int>(pipe.handle);
  while (pipe.sent < pipe.bytes.size()) {
    const ssize_t written = write(fd, pipe.bytes.data() + pipe.sent, pipe.bytes.size() - pipe.sent);
    if (written > 0) {
      pipe.sent += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return false;
  }
  return true;
}

bool WaitForPipes() {
  VideoPipe* pipes[2] = {&VideoOut.video, &VideoOut.audio};
  pollfd fds[2];
  for (int i = 0; i < 2; ++i) {
    // A pipe with nothing waiting is not waited on; -1 makes poll skip it.
    const bool waiting = pipes[i]->handle >= 0 && pipes[i]->sent < pipes[i]->bytes.size();
    fds[i] = {waiting ? static_cast<int>(pipes[i]->handle) : -1, POLLOUT, 0};
  }
  return poll(fds, 2, -1) >= 0 || errno == EINTR;
}

void ClosePipe(VideoPipe& pipe) {
  if (pipe.handle >= 0) close(static_cast<int>(pipe.handle));
  pipe.handle = -1;
}

FfmpegEnd WaitForFfmpeg() {
  int status = 0;
  while (waitpid(static_cast<pid_t>(VideoOut.child), &status, 0) < 0 && errno == EINTR) {
  }
  VideoOut.child = -1;
  if (WIFEXITED(status)) return {true, WEXITSTATUS(status)};
  return {false, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}
