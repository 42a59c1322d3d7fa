#pragma once
// The capture: the show in virtual time (host/virtual), driven by a key script and recorded
// frame by frame as a trace, PNG files, a WAV of the sound or a video. It sits above the driver
// and the sound system and gives the virtual host what it needs of them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/virtual/host_virtual.h"

// ---- Key scripts -------------------------------------------------------------------------

struct KeyScript {
  std::vector<ScriptEvent> events;
  int errorLine = 0;  // 1-based line of the first bad line, 0 when the script is good
  std::string error;  // what is wrong with it, e.g. "unknown key 'Foo'"
  bool Ok() const { return errorLine == 0; }
};

// One event a line: TIME ACTION ARGUMENT, e.g. "f100 tap Escape", "t700 down Down",
// "s2.5 up Down", "f10 mouse -40", "f0 console Enter". '#' starts a comment; blank lines pass.
KeyScript ParseKeyScript(std::string_view text);

// A key name of the scripts ("Escape", "F1", "PageDown", "KP8", "A", "7", ...), case-insensitive.
struct KeyName {
  uint8_t scan;
  bool extended;
  uint8_t consoleByte;
};
std::optional<KeyName> LookUpKey(std::string_view name);

// ---- Frame lists -------------------------------------------------------------------------

struct FrameRange {
  uint64_t first, last;  // inclusive
};
struct FrameList {
  std::vector<FrameRange> ranges;  // sorted by first, non-overlapping
  bool Contains(uint64_t frame) const;
};
// "0,100,200-300". Returns nothing for an empty or malformed list.
std::optional<FrameList> ParseFrameList(std::string_view text);

// ---- Output formats ----------------------------------------------------------------------

// FNV-1a, 64 bits.
uint64_t Fnv1a64(const uint8_t* data, std::size_t size);
// 16 lower-case hex digits.
std::string Hex64(uint64_t value);

inline constexpr std::size_t kWavHeaderBytes = 44;
// The 44-byte header of a 48000 Hz stereo 16-bit PCM WAV file with `dataBytes` of samples.
std::vector<uint8_t> WavHeader(uint32_t dataBytes);
// Interleaved stereo samples to a WAV file. False (and errno) when the file cannot be written
// or the data is too long for a WAV file.
bool WriteWav(const std::string& path, const std::vector<int16_t>& samples);
// An RGB888 picture, rows top to bottom, to a PNG file. False when it cannot be written.
bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height);

// ---- Video through ffmpeg -----------------------------------------------------------------

// How a video is made: the file (its extension names the container, .mkv or .mp4), the frame
// rate, the whole factors each show pixel is widened and heightened by, and the codec choice.
struct VideoSettings {
  std::string path;
  uint32_t fps = 70;
  int scaleX = 4, scaleY = 4;
  bool lossless = false;  // FFV1 in .mkv, H.264 at quantiser 0 (RGB) in .mp4
};
inline constexpr uint32_t kMinVideoFps = 24;
inline constexpr uint32_t kMaxVideoFps = 240;
inline constexpr int kMaxVideoScale = 8;
// The 4:3 shape of the original screen: 5 across and 6 down, 1600 x 1200.
inline constexpr int kAspectScaleX = 5;
inline constexpr int kAspectScaleY = 6;

// ffmpeg's whole command line, program name first: raw RGB frames of 320 x 200 on its standard
// input, 48000 Hz stereo 16-bit samples on a second pipe (descriptor 3 on Linux, a named pipe on
// Windows). Empty, with `error` set, when the file
// name has no container ffmpeg is asked for here.
std::vector<std::string> FfmpegArguments(const VideoSettings& settings, std::string& error);

// One pipe to ffmpeg: the system's handle (a descriptor on Linux, a HANDLE on Windows; -1 when
// closed), the bytes not yet taken, and the system's write in flight (Windows; none on Linux).
struct PipeWrite;
struct VideoPipe {
  intptr_t handle = -1;
  std::vector<uint8_t> bytes;
  std::size_t sent = 0;
  PipeWrite* write = nullptr;
};
// The ffmpeg child and the two pipes that feed it, defined in video_out.cpp.
struct VideoOutState {
  intptr_t child = -1;  // process id or handle, -1 when none runs
  VideoPipe video, audio;
  bool failed = false;
};
extern VideoOutState VideoOut;

// Starts ffmpeg. False, with the message in `error`, when it cannot be started (not installed).
bool StartVideo(const VideoSettings& settings, std::string& error);
// One frame for the video: its 320 x 200 RGB888 picture and the stereo samples it lasts.
// Waits only while ffmpeg is more than a few frames behind. False once ffmpeg has failed.
bool SendVideoFrame(const uint8_t* rgb, const int16_t* samples, std::size_t audioFrames);
// Everything sent, both pipes closed, ffmpeg waited for. Returns 0 when it made the file.
int FinishVideo();
// Pipes closed without sending what waits, ffmpeg waited for, the state back to the start.
void ResetVideoOut();

// ---- Progress --------------------------------------------------------------------------------

// The progress line of a long capture on standard error: frames, show time, speed as a multiple
// of real time, the time left while the show's length can be estimated (`expectedSeconds` > 0).
struct ProgressState {
  bool on = false;
  bool terminal = false;
  double expectedSeconds = 0;
  double startWall = 0, lastWall = 0;
};
extern ProgressState Progress;
void StartProgress(double expectedSeconds);
void ReportProgress(uint64_t frames, uint64_t showTimeFrames, bool last);
// Show time in seconds when the last scripted event falls due: an estimate for ticks.
double ScriptEndSeconds(const std::vector<ScriptEvent>& events, uint32_t fps);

// ---- Recording the presented frames -------------------------------------------------------

struct CaptureConfig {
  bool trace = false;                  // record a trace line for every presented frame
  std::string framesDir;               // write frame PNGs there; empty: none
  std::optional<FrameList> frameList;  // which frames; nothing: all
  bool video = false;                  // frames and sound to the ffmpeg child
  bool keepAudio = false;              // the sound is also wanted whole (--wav)
};

// What the capture keeps while the show runs, defined in capture_frames.cpp.
struct CaptureState {
  CaptureConfig config;
  std::string trace;  // one line per presented frame: "k\tTickCount\torder\trow\thash\n"
};
extern CaptureState Capture;

// Both also connect the capture to the virtual host (ConnectCaptureToHost).
void ConfigureCapture(const CaptureConfig& config);
// No trace, no frame files, no video, no progress line, the trace emptied.
void ResetCapture();
// Sets the virtual host's hooks: each presented frame is recorded as configured and moves the
// sound system's time on, and tick-timed script events read the frame clock.
void ConnectCaptureToHost();

// ---- The runner --------------------------------------------------------------------------

struct CaptureOptions {
  std::string dir;  // empty: the current folder
  uint32_t fps = 70;
  std::string keysFile, traceFile, framesDir, wavFile;
  std::string videoFile;     // --video; empty: none
  std::optional<int> scale;  // --scale
  bool aspect = false, lossless = false;
  std::optional<FrameList> frameList;
  std::optional<uint64_t> maxFrames;
  std::string card;  // empty: from ZEB_VIDEO_CARD
  bool noMouse = false;
  std::vector<std::string> showArgs;  // after "zebinvit"
};

struct CaptureArgs {
  CaptureOptions options;
  std::string error;  // empty when the command line is good
  bool help = false;     // --help: print the usage, run nothing
  bool version = false;  // --version: print the release's version, run nothing
};
CaptureArgs ParseCaptureArgs(int argc, const char* const* argv);
extern const char* const kCaptureUsage;

// The whole run: prepares the host from `options`, runs the show, writes the trace and the
// WAV. Returns the exit status: the show's, or 2 for bad input found before the show started.
int RunCapture(const CaptureOptions& options);
// Parses the command line and runs; the main of zebcapture.
int CaptureMain(int argc, const char* const* argv);
