// Writes the fuzzer's seed corpus: a few small 8-bit BMP items, sound and damaged, into the
// folder named on the command line.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "seed_file.h"

namespace {

void PutU32(std::vector<uint8_t>& out, std::size_t at, uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Header, a palette of distinct entries, width x height pattern bytes, `extra` trailing bytes.
std::vector<uint8_t> Bmp(int32_t width, int32_t height, std::size_t pixelBytes, std::size_t extra) {
  std::vector<uint8_t> out(1078 + pixelBytes + extra, 0);
  out[0] = 'B';
  out[1] = 'M';
  PutU32(out, 2, static_cast<uint32_t>(out.size()));
  PutU32(out, 10, 1078);
  PutU32(out, 14, 40);
  PutU32(out, 18, static_cast<uint32_t>(width));
  PutU32(out, 22, static_cast<uint32_t>(height));
  out[26] = 1;
  out[28] = 8;
  for (std::size_t i = 0; i < 256; ++i) {
    out[54 + 4 * i] = static_cast<uint8_t>(i);
    out[55 + 4 * i] = static_cast<uint8_t>(i * 3);
    out[56 + 4 * i] = static_cast<uint8_t>(255 - i);
  }
  for (std::size_t i = 0; i < pixelBytes; ++i) out[1078 + i] = static_cast<uint8_t>(i * 7);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_seeds DIR\n", stderr);
    return 2;
  }
  std::string dir = argv[1];
  struct Seed {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Seed seeds[] = {
      {"sound-4x2", Bmp(4, 2, 8, 0)},
      {"sound-8x8-trailing", Bmp(8, 8, 64, 2)},
      {"sound-16x3", Bmp(16, 3, 48, 0)},
      {"width-not-4", Bmp(6, 2, 12, 0)},
      {"negative-height", Bmp(4, -2, 8, 0)},
      {"pixels-short", Bmp(8, 8, 60, 0)},
      {"huge", Bmp(0x7FFFFFFC, 0x7FFFFFFF, 16, 0)},
  };
  for (const Seed& seed : seeds)
    if (!WriteSeedFile(dir + "/" + seed.name + ".bmp", seed.bytes)) {
      std::fprintf(stderr, "make_seeds: cannot write %s/%s.bmp\n", dir.c_str(), seed.name);
      return 1;
    }
  return 0;
}
