#pragma once
// The sound system's own shared parts: what the common code (the state machine, file checks,
// rendering, gain ramp, error texts, timer bookkeeping, set-up screen) offers its three backends
// (SDL output with a timer thread, virtual time, the web page's output) through the output seam
// (sound_output.h). Not for the show.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "music/sound.h"

struct openmpt_module;

// A loaded module. The file's bytes are kept so that every StartMusic can begin from a fresh
// player (order 0, row 0, the module's own tempo and speed), whatever an earlier run left.
// Owned by the main thread, except while it plays: then only the output (audio callback, silent
// thread, the caller of VirtualAdvanceTime or the page's pump) touches `player`.
struct SoundModule {
  std::string fileName;
  std::vector<uint8_t> bytes;
  openmpt_module* player = nullptr;
  bool played = false;  // the player has rendered since it was created
};

// Every module loaded and not yet freed, so that ResetSoundSystem can free them. Main thread.
extern std::vector<SoundModule*> LoadedModules;
// The module StartMusic started and StopMusic has not stopped yet, or nullptr. Main thread.
extern SoundModule* CurrentModule;
// `module` is loaded and not freed yet.
bool IsLoadedModule(const SoundModule* module);

// The gain targets, written by the main thread (SetMusicVolume, SetAmplification, StartMusic)
// and read by the output at every piece.
extern std::atomic<int32_t> MusicVolumeTarget;    // 0..128
extern std::atomic<int32_t> AmplificationTarget;  // 200 = unity

inline constexpr int32_t kFullMusicVolume = 128;
inline constexpr int32_t kUnityAmplification = 200;
inline constexpr int kMaxPieceFrames = 128;  // the output renders at most this much at once
inline constexpr int kRampMilliseconds = 5;   // gain changes glide over this long
inline constexpr int kDefaultInterpolationTaps = 8;

// --- XM file checks -------------------------------------------------------------------------

// kSoundOk when `bytes` hold an XM module of version 0104h or later whose header, patterns,
// instruments and samples all lie inside the file; else kSoundNotXm, kSoundXmTooOld or
// kSoundTruncated.
int32_t CheckXmBytes(const uint8_t* bytes, size_t size);

// --- rendering ------------------------------------------------------------------------------

struct OutputFormat {
  int32_t rate = 48000;
  int channels = 2;  // 1 or 2
  int interpolationTaps = kDefaultInterpolationTaps;
};

// The gain applied to the mixed output, gliding linearly to a new target over kRampMilliseconds.
// Lives with the output that renders; reset by StartMusic before the output takes the module.
struct GainRamp {
  double current = 1.0;
  double target = 1.0;
  double step = 0.0;
  int64_t remaining = 0;  // frames left in the glide
};

// The gain the targets ask for: volume / 128 x amplification / 200.
double TargetGain();
// Start at the targets' gain without a glide.
void ResetGainRamp(GainRamp& ramp);

// Ready `module` to play from its start on an output of `format`: a fresh player when it has
// played before, endless repeat from the restart position, the interpolation taps. Main thread,
// before the output takes it. False (SoundError set) when no player could be made.
bool PrepareModuleForStart(SoundModule* module, const OutputFormat& format);

// Render `frames` (1..kMaxPieceFrames) frames of `module` into `out` (interleaved 16-bit,
// format.channels a frame), gain ramp applied and clamped. Output thread only.
void RenderMusicPiece(SoundModule* module, const OutputFormat& format, GainRamp& ramp,
                      int16_t* out, int frames);

// What an output renders: given to it by StartOutput, taken back by StopOutput.
struct Playback {
  SoundModule* module = nullptr;  // nullptr: nothing plays
  GainRamp ramp;
  uint64_t frames = 0;  // rendered since the start
};
// `module` from its start, the gain at the targets' without a glide.
Playback StartedPlayback(SoundModule* module);
// The next `frames` (1..kMaxPieceFrames) of `playback` into `out` as RenderMusicPiece, silence
// while nothing plays; counted in playback.frames. Output thread only.
void RenderPlayback(Playback& playback, const OutputFormat& format, int16_t* out, int frames);

struct PositionValue {
  uint16_t order = 0;
  uint16_t row = 0;
};
// The position the player has reached (order, libopenmpt row + 1). Output thread only.
PositionValue PlayerPosition(SoundModule* module);

// Float sample (1.0 full scale) times gain to a 16-bit sample: rounded to nearest, clamped,
// NaN to 0.
int16_t FloatToSample16(double value);

// --- timers -----------------------------------------------------------------------------------

inline constexpr int kMaxTimers = 4;
inline constexpr int64_t kTimerClockHz = 1193182;

// One registered callback. `start` is the time it was added in the timer clock's unit
// (nanoseconds of the steady clock, frames of virtual time or of the page's stream); `count` the callbacks already made. Deadline n
// is computed from start and n alone, so rounding never accumulates.
struct TimerSlot {
  TimerCallback callback = nullptr;
  int64_t period = 0;
  int64_t start = 0;
  uint64_t count = 0;
};
using TimerTable = std::array<TimerSlot, kMaxTimers>;

// Puts the callback in a free slot; false and SoundError = kSoundTooManyTimers when all four are
// taken (kSoundNotReady for a null callback or a period below 1).
bool AddTimerSlot(TimerTable& table, TimerCallback callback, int32_t period, int64_t start);
// Frees every slot holding `callback`; returns how many.
int RemoveTimerSlots(TimerTable& table, TimerCallback callback);
// Time from the slot's start to deadline n: n x period / 1193182 seconds, in `unitsPerSecond`
// units, rounded up (so "now - start >= offset" says exactly "the deadline has passed").
int64_t TimerDeadlineOffset(const TimerSlot& slot, uint64_t n, int64_t unitsPerSecond);

// For the backends whose time is a count of stream frames from 0 (virtual time, the web page's
// output): the slot's next deadline in those frames, kNoTimerDeadline beyond reach.
inline constexpr uint64_t kNoTimerDeadline = UINT64_MAX;
uint64_t TimerSlotNextDeadline(const TimerSlot& slot, int64_t framesPerSecond);
// Runs every callback whose next deadline is at or before `now`, earliest deadline first (ties
// in slot order). A callback may add or remove timers; the table is searched afresh after each.
void RunTimersDueBy(TimerTable& table, uint64_t now, int64_t framesPerSecond);

// --- set-up screen ----------------------------------------------------------------------------

// One line of the set-up screen: a label and the values to choose from.
struct SetupField {
  std::string label;
  std::vector<std::string> values;
  int chosen = 0;
};
// The line every output offers for the player's interpolation filter (8 taps chosen), and the
// taps its choice means.
SetupField InterpolationSetupField();
int ChosenInterpolationTaps(const SetupField& field);

// What the screen's terminals (RunSoundSetupScreen, sound_output.h) share (setup_screen.cpp):
// where things are drawn, the keys as the
// screen understands them, and what each key does.
inline constexpr int kSetupTitleRow = 1;
inline constexpr int kSetupFirstFieldRow = 3;
inline constexpr int kSetupLabelColumn = 4;
inline constexpr int kSetupValueColumn = 22;
inline constexpr const char* kSetupTitle = "sound set-up";
inline constexpr const char* kSetupHelp = "arrows: choose   Enter: accept   Escape: leave";
inline constexpr int kSetupStillOpen = -1;
enum class SetupKey { Up, Down, Left, Right, Enter, Escape, Gone, Other };
// Every field has values and a chosen one among them.
bool SetupFieldsUsable(const std::vector<SetupField>& fields);
// The text shown for a field's value.
std::string SetupValueText(const SetupField& field);
// The row of the help line under `fields`.
int SetupHelpRow(const std::vector<SetupField>& fields);
// One key on the open screen: the line or value it changes, or the outcome (kSoundOk,
// kSoundSetupCancelled, kSoundSetupFailed when the terminal went away); kSetupStillOpen while
// the screen stays.
int32_t SetupScreenKey(std::vector<SetupField>& fields, std::size_t& current, SetupKey key);

// --- common reset -----------------------------------------------------------------------------

// Frees every loaded module and puts the common state back (error, position, gain targets).
// ResetSoundSystem stops the output first.
void ResetSoundCommon();
