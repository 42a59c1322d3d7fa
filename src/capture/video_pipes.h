#pragma once
// The system's part of the video output (video_out.cpp): the ffmpeg child and the two pipes
// that feed it, written without waiting, and the one wait on both. posix/video_pipes_posix.cpp
// (a pipe on descriptor 3 for the sound), windows/video_pipes_windows.cpp (a named pipe).
#include <cstdint>
#include <string>
#include <vector>

#include "capture/capture.h"

// ffmpeg's name for the sound's input: "pipe:3" on Linux, the named pipe on Windows.
std::string FfmpegAudioInput();
// Starts ffmpeg with `args` and connects VideoOut's two pipes to it (VideoOut.child set). False,
// with the one-sentence message in `error`, when it cannot be started.
bool SpawnFfmpeg(const std::vector<std::string>& args, std::string& error);
// Hands the pipe what it takes now, moving pipe.sent on; false once ffmpeg has gone.
bool PipeWriteSome(VideoPipe& pipe);
// Waits until one of the pipes with bytes waiting can take some; false when the wait fails or
// ffmpeg has gone.
bool WaitForPipes();
void ClosePipe(VideoPipe& pipe);
// Waits for ffmpeg to end (VideoOut.child back to -1): its exit status, or the signal that ended
// it (Linux).
struct FfmpegEnd {
  bool exited = true;
  int status = 0;  // the exit status, or the signal's number
};
FfmpegEnd WaitForFfmpeg();
