#pragma once
// Virtual time for the sound system: no device. The capture runner (and the tests) move time
// on; the music is rendered in lockstep and the timer callbacks that fall due run in between.
#include <cstdint>
#include <vector>

inline constexpr int kVirtualSampleRate = 48000;

// Render `frames` stereo frames at 48000 Hz (silence while no music plays) and run every timer
// callback whose deadline falls inside them, in time order with the rendered pieces, on the
// calling thread. MusicPosition follows the rendered audio.
void VirtualAdvanceTime(uint32_t frames);
// Show time so far, in frames at 48000 Hz.
uint64_t VirtualTimeFrames();
// Every frame rendered since the last reset: interleaved left, right, 16-bit.
const std::vector<int16_t>& VirtualRenderedAudio();
// Keep rendered audio (off by default, so long runs do not grow memory).
void VirtualKeepAudio(bool keep);
// Drops the audio kept so far (a capture that streams it has taken it).
void VirtualForgetAudio();
