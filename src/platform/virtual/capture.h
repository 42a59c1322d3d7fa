#pragma once
// The virtual-time host and the capture runner built on it. Time moves only when a frame is
// presented: each presented frame advances the show by exactly 1/fps second of audio, so a run
// with the same inputs gives the same frames, trace and sound every time.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Thrown by EndProcess in the virtual host; the runner (and in-process tests) catch it.
struct ProcessEnd {
  int status;
};

// ---- Key scripts -------------------------------------------------------------------------

// When a script event falls due.
enum class EventClock : uint8_t {
  Frame,    // f<N>: when N frames have been presented (just before the show draws frame N)
  Tick,     // t<N>: when TickCount >= N
  Seconds,  // s<S>: when show time >= S seconds (kept as a count of 48000 Hz audio frames)
};

enum class EventAction : uint8_t { Down, Up, Tap, Mouse, Console };

struct ScriptEvent {
  EventClock clock;
  uint64_t when;  // frames presented, ticks, or audio frames of show time (rounded up)
  EventAction action;
  uint8_t scan;         // set-1 make code (Down, Up, Tap)
  bool extended;        // preceded by the E0h prefix (grey cursor and page keys)
  uint8_t consoleByte;  // Console
  int mouseDy;          // Mouse
};

struct KeyScript {
  std::vector<ScriptEvent> events;
  int errorLine = 0;  // 1-based line of the first bad line, 0 when the script is good
  std::string error;  // what is wrong with it, e.g. "unknown key 'Foo'"
  bool ok() const { return errorLine == 0; }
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

// ---- The virtual host --------------------------------------------------------------------

struct VirtualHostConfig {
  uint32_t fps = 70;
  std::vector<ScriptEvent> events;
  bool trace = false;                  // record a trace line for every presented frame
  std::string framesDir;               // write frame PNGs there; empty: none
  std::optional<FrameList> frameList;  // which frames; nothing: all
  std::optional<uint64_t> maxFrames;   // end the show after this many presented frames
};

struct PendingKeyUp {
  uint64_t dueFrame;  // delivered once this many frames have been presented
  uint8_t scan;
  bool extended;
};

// The host's whole state, defined in host_virtual.cpp.
struct VirtualHostState {
  VirtualHostConfig config;
  uint64_t presentedFrames = 0;
  uint64_t showTimeFrames = 0;     // show time moved on by presented frames, at 48000 Hz
  std::vector<uint8_t> delivered;  // per script event: 1 once delivered
  std::size_t firstUndelivered = 0;
  std::vector<PendingKeyUp> pendingUps;  // the up halves of taps, in the order of the taps
  std::deque<uint8_t> consoleKeys;
  void (*endHandler)() = nullptr;
  std::string trace;  // one line per presented frame: "k\tTickCount\torder\trow\thash\n"
};
extern VirtualHostState VirtualHost;

// Replaces the configuration (what was presented and delivered so far is kept).
void ConfigureVirtualHost(const VirtualHostConfig& config);
// Configuration and state back to the start: 70 fps, no events, no trace, nothing presented.
void ResetVirtualHost();
// Audio frames (48000 Hz) that presented frame `k` advances the show by at `fps` frames a second.
uint32_t AudioFramesForFrame(uint64_t k, uint32_t fps);

// ---- The runner --------------------------------------------------------------------------

struct CaptureOptions {
  std::string dir;  // empty: the current folder
  uint32_t fps = 70;
  std::string keysFile, traceFile, framesDir, wavFile;
  std::optional<FrameList> frameList;
  std::optional<uint64_t> maxFrames;
  std::string card;  // empty: from ZEB_VIDEO_CARD
  bool noMouse = false;
  std::vector<std::string> showArgs;  // after "zebinvit"
};

struct CaptureArgs {
  CaptureOptions options;
  std::string error;  // empty when the command line is good
  bool help = false;  // --help: print the usage, run nothing
};
CaptureArgs ParseCaptureArgs(int argc, const char* const* argv);
extern const char* const kCaptureUsage;

// The whole run: prepares the host from `options`, runs the show, writes the trace and the
// WAV. Returns the exit status: the show's, or 2 for bad input found before the show started.
int RunCapture(const CaptureOptions& options);
// Parses the command line and runs; the main of zebcapture.
int CaptureMain(int argc, const char* const* argv);
