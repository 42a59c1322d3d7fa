#pragma once
// What a fatal error or the end of the show leaves: nothing of the show still running.

namespace showtest {

// The keyboard vector is the BIOS's again, no module is playing, and with virtual time moving
// on (one second of sound) neither the frame clock nor the music position advances, nor does a
// key reach KeyState.
void ExpectNothingRuns();

}  // namespace showtest
