#pragma once
// Runs zebcapture as a program in a scratch folder and reads back what it wrote: the exit status,
// standard output and error, the per-frame trace, PNG frames and the WAV.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace showtest {

struct TraceLine {
  int64_t frame;
  int32_t tick;
  int order, row;
  std::string hash;
};

struct ShowRun {
  int status = -1;
  std::string out, err;
  std::vector<TraceLine> trace;
};

// What the show prints: the hint of an automatic sound set-up, and the closing text (UTF-8).
extern const std::string kSoundHint;
extern const std::string kClosingText;

// A fresh scratch folder holding the default music and pack from the build (when present).
std::filesystem::path MakeShowFolder(const std::string& name);
// zebcapture --dir folder --trace folder/trace.txt [--keys folder/keys.txt] args...
ShowRun RunCapture(const std::filesystem::path& folder, const std::vector<std::string>& args,
                   const std::string& keys = "");

// 320 x 200 RGB888 rows of a PNG written by zebcapture --frames.
std::vector<uint8_t> ReadPngRgb(const std::filesystem::path& file);
// Interleaved 16-bit stereo samples of a WAV written by zebcapture --wav.
std::vector<int16_t> ReadWavSamples(const std::filesystem::path& file);

// FNV-1a 64 of bytes, as 16 lower-case hex digits.
std::string Fnv1aHex(const uint8_t* data, std::size_t size);

}  // namespace showtest
