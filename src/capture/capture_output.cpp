// What a capture writes: picture hashes for the trace, frame PNGs and the rendered sound as WAV.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "music/virtual/sound_virtual.h"
#include "capture/capture.h"

namespace {

constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

constexpr uint16_t kWavChannels = 2;
constexpr uint16_t kWavBitsPerSample = 16;
// 2 channels x 16 bits / 8 = 4 bytes for one stereo frame.
constexpr uint16_t kWavBlockAlign = kWavChannels * kWavBitsPerSample / 8;
constexpr uint16_t kWavFormatPcm = 1;
constexpr uint32_t kWavFmtChunkBytes = 16;
// The RIFF size counts everything after its own field: "WAVE", the fmt chunk and the data header.
constexpr uint32_t kWavRiffOverhead = kWavHeaderBytes - 8;

// Low byte first, as RIFF files want, and independent of the host's byte order.
void Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
  }
}

// The array type accepts only four-character literals, whose closing NUL is the fifth element and
// is not written.
void PutTag(std::vector<uint8_t>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

// Each byte is XORed in before the multiplication, which is what makes this the 1a variant. Empty
// input gives the offset basis.
uint64_t Fnv1a64(const uint8_t* data, std::size_t size) {
  uint64_t hash = kFnvOffsetBasis;
  for (std::size_t i = 0; i < size; ++i) {
    hash = (hash ^ data[i]) * kFnvPrime;  // unsigned: wraps modulo 2^64 as FNV wants
  }
  return hash;
}

std::string Hex64(uint64_t value) {
  // 16 digits and the closing NUL.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// The fields must stay in this order, as a reader finds them by position. The RIFF size is 36 +
// dataBytes, so the caller must keep dataBytes small enough for the sum to fit 32 bits, as
// WriteWav does.
std::vector<uint8_t> WavHeader(uint32_t dataBytes) {
  std::vector<uint8_t> header;
  header.reserve(kWavHeaderBytes);
  PutTag(header, "RIFF");
  Put32(header, kWavRiffOverhead + dataBytes);
  PutTag(header, "WAVE");
  PutTag(header, "fmt ");
  Put32(header, kWavFmtChunkBytes);
  Put16(header, kWavFormatPcm);
  Put16(header, kWavChannels);
  Put32(header, kVirtualSampleRate);
  Put32(header, kVirtualSampleRate * kWavBlockAlign);
  Put16(header, kWavBlockAlign);
  Put16(header, kWavBitsPerSample);
  PutTag(header, "data");
  Put32(header, dataBytes);
  return header;
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples) {
  constexpr std::size_t kMaxDataBytes = std::numeric_limits<uint32_t>::max() - kWavRiffOverhead;
  // Compared in samples, so that no doubling can overflow before the check; it also makes the cast
  // to 32 bits below lossless.
  if (samples.size() > kMaxDataBytes / 2) {
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  const std::vector<uint8_t> header = WavHeader(static_cast<uint32_t>(samples.size() * 2));
  bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
  // Little-endian samples whatever the host's byte order, written a block at a time.
  std::vector<uint8_t> block;
  constexpr std::size_t kBlockSamples = 8192;
  // A full block is 8192 samples, 16384 bytes; the last may be shorter. A short write ends the
  // loop through `ok`.
  for (std::size_t at = 0; ok && at < samples.size(); at += kBlockSamples) {
    block.clear();
    const std::size_t end = std::min(samples.size(), at + kBlockSamples);
    for (std::size_t i = at; i < end; ++i) {
      Put16(block, static_cast<uint16_t>(samples[i]));
    }
    ok = std::fwrite(block.data(), 1, block.size(), file) == block.size();
  }
  // The close comes first in the test so that it happens even after a failed write, and because
  // buffered data may only reach the disk here.
  return std::fclose(file) == 0 && ok;
}

bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height) {
  if (width <= 0 || height <= 0) {
    return false;
  }
  // libpng's simplified interface wants the structure zeroed apart from the fields set below.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // The row stride is width x 3 bytes: rows lie tightly packed, and a positive stride means the
  // top row comes first.
  const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgb, width * 3, nullptr);
  png_image_free(&image);
  return ok != 0;
}
