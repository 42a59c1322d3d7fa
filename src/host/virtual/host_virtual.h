#pragma once
// The virtual-time host: no window, no devices. Time moves only when a frame is presented: each
// presented frame advances the show by exactly its share of a second of audio, so a run with the
// same inputs gives the same frames and sound every time. Scripted input (keys, mouse motion,
// console keys) arrives at the frame, tick or second it names.
//
// The host sits below the driver and the sound system, so what it needs of them comes through
// two hooks that the layer driving it (src/capture) sets: the frame clock, and what is done with
// a presented frame (recording it and moving the sound system's time on).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

// Thrown by EndProcess in the virtual host; the runner (and in-process tests) catch it.
struct ProcessEnd {
  int status;
};

// Show time is counted in frames of audio at this rate.
inline constexpr uint32_t kVirtualShowRate = 48000;

// ---- Scripted input ----------------------------------------------------------------------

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

// ---- The host's state --------------------------------------------------------------------

struct VirtualHostConfig {
  uint32_t fps = 70;
  std::vector<ScriptEvent> events;
  std::optional<uint64_t> maxFrames;  // end the show after this many presented frames
  // Tests only: called once frame `presented` - 1 is on the screen and show time has moved on,
  // before the next pass; lets a test change the show's files at a chosen frame.
  void (*framePresented)(uint64_t presented) = nullptr;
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
  std::string title;  // what the show last gave SetHostTitle (code page 437); empty when nothing
};
extern VirtualHostState VirtualHost;

// Replaces the configuration (what was presented and delivered so far is kept).
void ConfigureVirtualHost(const VirtualHostConfig& config);
// Configuration and state back to the start: 70 fps, no events, nothing presented.
void ResetVirtualHost();
// Audio frames (48000 Hz) that presented frame `k` advances the show by at `fps` frames a second.
uint32_t AudioFramesForFrame(uint64_t k, uint32_t fps);
// Ends the show from outside, as a closed window does: the show's end handler takes everything
// down (the end of a capture, Ctrl+C).
[[noreturn]] void EndVirtualShow();

// ---- Hooked in by the layer that drives the host (src/capture) ---------------------------

// What the host needs of the layers above it, set at start-up by the one that drives it
// (ConnectCaptureToHost): the host includes nothing above itself. The hooks are wiring, not
// state: ResetVirtualHost keeps them.
struct VirtualHostHooks {
  // Frame `k` is on the card's screen: record what must be recorded, then move show time on by
  // `audioFrames` (the sound system renders them and runs the timer callbacks that fall due).
  // Without it a presented frame moves only the host's own counts.
  void (*framePresented)(uint64_t k, uint32_t audioFrames) = nullptr;
  // The frame clock, for events timed in ticks; without it no tick event falls due.
  int32_t (*frameClock)() = nullptr;
};
void SetVirtualHostHooks(const VirtualHostHooks& hooks);
