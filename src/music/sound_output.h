#pragma once
// The output seam: what each of the sound system's three backends does for the one state
// machine above it (sound.cpp). SDL plays on the host's device or, with none, on a silent
// thread at the real rate, and runs the timers on its own thread; virtual time renders when the
// capture runner or a test moves time on and runs the timers in step; the web page's output
// plays what the page pumps and runs the timers on the stream it has played. The backend is
// chosen when the program is linked (CMakeLists.txt, web/): each one defines every function
// here and nothing of sound.h. Main thread unless said otherwise.
#include <cstdint>
#include <vector>

#include "music/sound_internal.h"

// --- the output -------------------------------------------------------------------------------

// Opens the output the automatic configuration takes and tells its format; kSoundOk, or the
// error (nothing is open then).
int32_t OpenAutomaticOutput(OutputFormat& format);
// The set-up screen's lines for this output, its defaults chosen.
std::vector<SetupField> OutputSetupFields();
// Opens what the set-up screen's lines chose (as OutputSetupFields gave them); as above.
int32_t OpenChosenOutput(const std::vector<SetupField>& fields, OutputFormat& format);
// Closes the open output; no music is playing on it (StopMusic came first).
void CloseOutput();

// Hands `module`, ready to play (PrepareModuleForStart), to the open output, which from now on
// renders it (StartedPlayback) and publishes its position in MusicPosition as it is heard.
void StartOutput(SoundModule* module);
// Takes the playing module back: once this returns, the output no longer touches it and no
// position of that run is published any more.
void StopOutput();

// --- the timer clock ----------------------------------------------------------------------------

// The timers themselves (sound.cpp). The clock's thread, where it has one, reads and changes
// them only while the main thread has not locked it.
extern TimerTable SoundTimers;
// The clock's time now, in its own units (a TimerSlot's start).
int64_t TimerClockNow();
// Before a timer is added: the clock starts running, where it runs by itself.
void StartTimerClock();
// Around every change of SoundTimers; a callback may change them too (the clock runs it with
// the lock its own). Once UnlockTimerClock returns, a freed slot's callback is not running.
void LockTimerClock();
void UnlockTimerClock();

// --- reset and the terminal -------------------------------------------------------------------

// The backend's own state as before the first call: the clock stopped (its thread ended), the
// output's record cleared. The output is closed already.
void ResetOutput();

// Shows the set-up screen's fields on the terminal (posix/: ncurses; windows/: the console's own
// screen buffer); the arrow keys move between fields and change the value, Enter accepts,
// Escape leaves. Returns kSoundOk (choices in `fields`), kSoundSetupCancelled or
// kSoundSetupFailed (no terminal).
int32_t RunSoundSetupScreen(std::vector<SetupField>& fields);
