#pragma once
// Runs zebcapture as a program in a scratch folder and reads back what it wrote: the exit status,
// standard output and error, the per-frame trace, PNG frames and the WAV.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "show/pixel.h"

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
// 320 x 200 RGB888 rows as Rgb555, each channel's top five bits (the widening undone).
std::vector<Rgb555> Rgb555FromRgb(const uint8_t* rgb, std::size_t pixels);
// A PNG written by zebcapture --frames as the frame's Rgb555 pixels.
std::vector<Rgb555> ReadPngFrame(const std::filesystem::path& file);
// Every item of folder/pelsark. written to folder/items by zebpack extract (pictures also as
// PNGs, as the show decodes them); the tool's error output, empty when it succeeded.
std::string ExtractPackItems(const std::filesystem::path& folder);
// A whole file's bytes (empty when it cannot be read), and bytes written as a whole file.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);
// Interleaved 16-bit stereo samples of a WAV written by zebcapture --wav.
std::vector<int16_t> ReadWavSamples(const std::filesystem::path& file);

// FNV-1a 64 of bytes, as 16 lower-case hex digits.
std::string Fnv1aHex(const uint8_t* data, std::size_t size);

}  // namespace showtest
