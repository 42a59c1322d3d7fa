#include "support/show_runner.h"

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace showtest {

namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

fs::path MakeShowFolder(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / ("zebshow-" + std::to_string(getpid()) + "-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const char* file : {"tovranic.xm", "pelsark."}) {
    const fs::path from = fs::path(ZEB_BINARY_DIR) / file;
    if (fs::exists(from)) fs::copy_file(from, folder / file);
  }
  return folder;
}

ShowRun RunCapture(const fs::path& folder, const std::vector<std::string>& args, const std::string& keys) {
  std::vector<std::string> argv{std::string(ZEB_BINARY_DIR) + "/zebcapture", "--dir", folder.string(), "--trace",
                                (folder / "trace.txt").string()};
  if (!keys.empty()) {
    std::ofstream(folder / "keys.txt") << keys;
    argv.push_back("--keys");
    argv.push_back((folder / "keys.txt").string());
  }
  argv.insert(argv.end(), args.begin(), args.end());
  fs::remove(folder / "trace.txt");

  const fs::path outFile = folder / "stdout.txt", errFile = folder / "stderr.txt";
  const pid_t child = fork();
  if (child == 0) {
    std::FILE* in = std::freopen("/dev/null", "r", stdin);
    std::FILE* out = std::freopen(outFile.c_str(), "w", stdout);
    std::FILE* err = std::freopen(errFile.c_str(), "w", stderr);
    if (in == nullptr || out == nullptr || err == nullptr) _exit(127);
    std::vector<char*> cargs;
    for (std::string& a : argv) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    execv(cargs[0], cargs.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(child, &wstatus, 0);
  ShowRun run;
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  run.out = ReadFile(outFile);
  run.err = ReadFile(errFile);
  std::istringstream trace(ReadFile(folder / "trace.txt"));
  std::string line;
  while (std::getline(trace, line)) {
    TraceLine t;
    std::istringstream fields(line);
    if (fields >> t.frame >> t.tick >> t.order >> t.row >> t.hash) run.trace.push_back(t);
  }
  return run;
}

std::vector<uint8_t> ReadPngRgb(const fs::path& file) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) throw std::runtime_error("cannot read " + file.string());
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) throw std::runtime_error("bad png " + file.string());
  return rgb;
}

std::vector<int16_t> ReadWavSamples(const fs::path& file) {
  const std::string bytes = ReadFile(file);
  // The data chunk of a canonical 44-byte-header PCM file.
  if (bytes.size() < 44 || bytes.compare(36, 4, "data") != 0) throw std::runtime_error("bad wav " + file.string());
  std::vector<int16_t> samples((bytes.size() - 44) / 2);
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

std::string Fnv1aHex(const uint8_t* data, std::size_t size) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i < size; ++i) {
    h ^= data[i];
    h *= 0x100000001b3ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

}  // namespace showtest
