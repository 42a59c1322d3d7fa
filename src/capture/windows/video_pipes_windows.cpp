// The video's child and pipes on Windows, which has no descriptor 3 to hand a child: both
// streams go through named pipes of this process's own. ffmpeg's standard input is the client
// end of the first, opened here and inherited; ffmpeg opens the second by its name
// (\\.\pipe\zeb98-sound-PID) as its sound input. Our ends are overlapped: a write is started
// and left in flight from a copy of its bytes, and the capture waits on the writes in flight
// (and the child, should it end without opening the sound) at once, as poll does on Linux.
// ffmpeg.exe is found as CreateProcess finds a program: beside zebcapture.exe, in the current
// folder, in Windows' folders, then on PATH. It gets a process group of its own, so that
// Ctrl+C reaches only the capture, which then ends the show and closes the video properly.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "capture/video_pipes.h"
#include "host/windows/command_line.h"

// One overlapped operation in flight on a pipe: its event, the bytes being written, and whether
// the pipe waits for its reader to connect (the sound's pipe, until ffmpeg opens it).
struct PipeWrite {
  OVERLAPPED overlapped{};
  std::vector<uint8_t> bytes;
  bool busy = false;
  bool connecting = false;
};

namespace {

constexpr DWORD kPipeBytes = 1 << 20;
constexpr std::size_t kWriteChunk = 1 << 20;

HANDLE Handle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// One video a process at a time: the process's id makes the name its own.
std::wstring PipeName() { return L"\\\\.\\pipe\\zeb98-sound-" + std::to_wstring(GetCurrentProcessId()); }

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Our end of a named pipe, overlapped, not inherited.
HANDLE MakeServer(const std::wstring& name) {
  return CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                          PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, kPipeBytes, 0, 0, nullptr);
}

void Attach(VideoPipe& pipe, HANDLE server) {
  pipe.handle = reinterpret_cast<intptr_t>(server);
  pipe.write = new PipeWrite;
  pipe.write->overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

// Starts waiting for the reader of `pipe` to open it; true when it already has.
bool StartConnect(VideoPipe& pipe) {
  PipeWrite& write = *pipe.write;
  if (ConnectNamedPipe(Handle(pipe.handle), &write.overlapped)) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_PIPE_CONNECTED) return true;
  if (error != ERROR_IO_PENDING) return false;
  write.busy = true;
  write.connecting = true;
  return true;
}

// The child's standard input: the client end of the frames' pipe, inherited.
HANDLE OpenClient(const std::wstring& name) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(name.c_str(), GENERIC_READ, 0, &inherit, OPEN_EXISTING, 0, nullptr);
}

// Whether the operation in flight has ended; false when it failed.
bool Finished(VideoPipe& pipe, bool& done) {
  PipeWrite& write = *pipe.write;
  done = true;
  if (!write.busy) return true;
  DWORD moved = 0;
  if (!GetOverlappedResult(Handle(pipe.handle), &write.overlapped, &moved, FALSE)) {
    if (GetLastError() == ERROR_IO_INCOMPLETE) {
      done = false;
      return true;
    }
    return false;
  }
  write.busy = false;
  if (write.connecting) {
    write.connecting = false;
  } else {
    pipe.sent += moved;
  }
  return true;
}

std::string SpawnError(DWORD error) {
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    return "zebcapture: ffmpeg.exe was not found beside zebcapture.exe or on PATH; --video needs it "
           "(install FFmpeg for Windows and put ffmpeg.exe in either place)";
  }
  return "zebcapture: cannot start ffmpeg.exe (Windows error " + std::to_string(error) + ")";
}

}  // namespace

std::string FfmpegAudioInput() { return Narrow(PipeName()); }

bool SpawnFfmpeg(const std::vector<std::string>& args, std::string& error) {
  const std::wstring soundName = PipeName();
  const std::wstring framesName = soundName + L"-frames";
  const HANDLE frames = MakeServer(framesName);
  const HANDLE sound = MakeServer(soundName);
  if (frames == INVALID_HANDLE_VALUE || sound == INVALID_HANDLE_VALUE) {
    error = "zebcapture: cannot make the pipes to ffmpeg (Windows error " + std::to_string(GetLastError()) + ")";
    if (frames != INVALID_HANDLE_VALUE) CloseHandle(frames);
    if (sound != INVALID_HANDLE_VALUE) CloseHandle(sound);
    return false;
  }
  Attach(VideoOut.video, frames);
  Attach(VideoOut.audio, sound);
  const HANDLE client = OpenClient(framesName);
  std::wstring commandLine = WindowsCommandLine(args);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = client;
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  const bool started = client != INVALID_HANDLE_VALUE &&
                       CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                                      nullptr, nullptr, &startup, &process);
  const DWORD spawnError = GetLastError();
  if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
  if (!started) {
    error = client == INVALID_HANDLE_VALUE ? "zebcapture: cannot open the pipe to ffmpeg" : SpawnError(spawnError);
    ClosePipe(VideoOut.video);
    ClosePipe(VideoOut.audio);
    return false;
  }
  CloseHandle(process.hThread);
  VideoOut.child = reinterpret_cast<intptr_t>(process.hProcess);
  if (!StartConnect(VideoOut.video) || !StartConnect(VideoOut.audio)) VideoOut.failed = true;
  return true;
}

bool PipeWriteSome(VideoPipe& pipe) {
  if (pipe.handle < 0) return false;
  for (;;) {
    bool done = false;
    if (!Finished(pipe, done)) return false;
    if (!done || pipe.sent == pipe.bytes.size()) return true;
    PipeWrite& write = *pipe.write;
    const std::size_t count = std::min(pipe.bytes.size() - pipe.sent, kWriteChunk);
    write.bytes.assign(pipe.bytes.begin() + static_cast<std::ptrdiff_t>(pipe.sent),
                       pipe.bytes.begin() + static_cast<std::ptrdiff_t>(pipe.sent + count));
    ResetEvent(write.overlapped.hEvent);
    write.busy = true;
    if (!WriteFile(Handle(pipe.handle), write.bytes.data(), static_cast<DWORD>(count), nullptr, &write.overlapped) &&
        GetLastError() != ERROR_IO_PENDING) {
      write.busy = false;
      return false;
    }
  }
}

bool WaitForPipes() {
  HANDLE waits[3];
  DWORD count = 0;
  for (VideoPipe* pipe : {&VideoOut.video, &VideoOut.audio}) {
    if (pipe->handle >= 0 && pipe->write->busy) waits[count++] = pipe->write->overlapped.hEvent;
  }
  if (count == 0) return true;
  // ffmpeg that ends without opening the sound's pipe would leave the wait for it unanswered.
  const bool connecting = VideoOut.audio.handle >= 0 && VideoOut.audio.write->connecting;
  if (connecting) waits[count++] = Handle(VideoOut.child);
  const DWORD woke = WaitForMultipleObjects(count, waits, FALSE, INFINITE);
  if (woke == WAIT_FAILED) return false;
  return !(connecting && woke == WAIT_OBJECT_0 + count - 1);
}

void ClosePipe(VideoPipe& pipe) {
  if (pipe.handle >= 0) {
    const HANDLE handle = Handle(pipe.handle);
    // A write still in flight is cancelled and waited for: its bytes are ours until it ends.
    if (pipe.write->busy) {
      CancelIoEx(handle, &pipe.write->overlapped);
      DWORD moved = 0;
      GetOverlappedResult(handle, &pipe.write->overlapped, &moved, TRUE);
    }
    // Closed, not disconnected: a disconnect would drop what ffmpeg has not read yet, while
    // after a close it reads all of that, then the end.
    CloseHandle(handle);
  }
  if (pipe.write != nullptr) {
    CloseHandle(pipe.write->overlapped.hEvent);
    delete pipe.write;
  }
  pipe.handle = -1;
  pipe.write = nullptr;
}

FfmpegEnd WaitForFfmpeg() {
  const HANDLE process = Handle(VideoOut.child);
  WaitForSingleObject(process, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  VideoOut.child = -1;
  return {true, static_cast<int>(code)};
}
