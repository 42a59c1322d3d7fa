// A stand-in for ffmpeg in the video tests of builds that cannot run Debian's ffmpeg (Windows
// under Wine, where a Linux ffmpeg could not open the named pipe of the sound). Named ffmpeg, it
// takes zebcapture's command line, reads its two inputs at once to their ends, as ffmpeg does,
// and writes to the output file what it read: the number of frames and an FNV-1a 64 hash of the
// pictures and of the sound, and the sound itself beside it (OUTPUT.s16). The same program built
// natively reads the same from a native zebcapture, so the two reports must be the same bytes.
// An input of "pipe:N" is descriptor N; any other is a file (the named pipe on Windows).
#include <fcntl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr std::size_t kFrameBytes = 320 * 200 * 3;

std::FILE* OpenInput(const std::string& name) {
  if (name.rfind("pipe:", 0) == 0) {
    const int fd = std::atoi(name.c_str() + 5);
#if defined(_WIN32)
    _setmode(fd, _O_BINARY);
    return _fdopen(fd, "rb");
#else
    return fdopen(fd, "rb");
#endif
  }
  return std::fopen(name.c_str(), "rb");
}

std::vector<uint8_t> ReadAll(std::FILE* file) {
  std::vector<uint8_t> bytes;
  uint8_t block[65536];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
  std::fclose(file);
  return bytes;
}

uint64_t Fnv1a64(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (const uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3ULL;
  return hash;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> inputs;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-i") == 0) inputs.push_back(argv[++i]);
  if (inputs.size() != 2 || argc < 2) {
    std::fprintf(stderr, "ffmpeg stand-in: wants two inputs and an output\n");
    return 2;
  }
  const std::string output = argv[argc - 1];
  std::FILE* pictures = OpenInput(inputs[0]);
  std::FILE* sound = OpenInput(inputs[1]);
  if (pictures == nullptr || sound == nullptr) {
    std::fprintf(stderr, "ffmpeg stand-in: cannot open %s or %s\n", inputs[0].c_str(), inputs[1].c_str());
    return 1;
  }
  std::vector<uint8_t> soundBytes;
  std::thread soundReader([&] { soundBytes = ReadAll(sound); });
  const std::vector<uint8_t> pictureBytes = ReadAll(pictures);
  soundReader.join();
  if (pictureBytes.size() % kFrameBytes != 0 || soundBytes.size() % 4 != 0) {
    std::fprintf(stderr, "ffmpeg stand-in: %zu picture bytes, %zu sound bytes: not whole frames\n",
                 pictureBytes.size(), soundBytes.size());
    return 3;
  }
  std::FILE* report = std::fopen(output.c_str(), "wb");
  std::FILE* samples = std::fopen((output + ".s16").c_str(), "wb");
  if (report == nullptr || samples == nullptr) return 1;
  std::fprintf(report, "frames %zu\npictures %016llx\nsound frames %zu\nsound %016llx\n", pictureBytes.size() / kFrameBytes,
               static_cast<unsigned long long>(Fnv1a64(pictureBytes)), soundBytes.size() / 4,
               static_cast<unsigned long long>(Fnv1a64(soundBytes)));
  const bool written = std::fwrite(soundBytes.data(), 1, soundBytes.size(), samples) == soundBytes.size();
  return std::fclose(report) == 0 && std::fclose(samples) == 0 && written ? 0 : 1;
}
