/*
 * Gives each test a scratch folder, runs the project's programs in it and turns the files they
 * leave into values to compare. MakeShowFolder comes first, since RunCapture writes its key and
 * trace files into that folder and ExtractPackItems reads the pack there. Pictures and sound that
 * cannot be read throw, while ReadBytes returns an empty vector for a missing file.
 */
#include "support/show_runner.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "support/programs.h"

namespace fs = std::filesystem;

namespace showtest {

namespace {

// A file that cannot be opened gives an empty string, which RunCapture relies on when no trace was
// written.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

const std::string kSoundHint = "\n start with parameter /c for manual sound configuration.\n";
const std::string kClosingText =
    "ZEB '98  --  11/13 april 1998\n"
    "─────────────────────────────\n"
    "\n"
    "please send back PREINVIT.TXT\n"
    "as soon as possible!\n";

fs::path MakeShowFolder(const std::string& name) {
  // The process id keeps test programs running side by side apart. Within one process the same
  // name means the same folder, which is emptied first.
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
    // The temporary stream closes at the end of the statement, so the keys are on disk before the
    // program starts.
    std::ofstream(folder / "keys.txt") << keys;
    argv.push_back("--keys");
    argv.push_back((folder / "keys.txt").string());
  }
  argv.insert(argv.end(), args.begin(), args.end());
  // Without this, a run that stops before writing its trace would be judged by the trace of the
  // run before it.
  fs::remove(folder / "trace.txt");

  const testsupport::ProgramRun program = testsupport::RunProgram(argv);
  ShowRun run;
  run.status = program.status;
  run.out = program.out;
  run.err = program.err;
  std::istringstream trace(ReadFile(folder / "trace.txt"));
  std::string line;
  while (std::getline(trace, line)) {
    TraceLine t;
    std::istringstream fields(line);
    // A line counts only when all five fields parse; other lines are passed over.
    if (fields >> t.frame >> t.tick >> t.order >> t.row >> t.hash) run.trace.push_back(t);
  }
  return run;
}

std::vector<uint8_t> ReadPngRgb(const fs::path& file) {
  testsupport::RgbPicture picture = testsupport::ReadRgbPng(file.string());
  // Empty pixels are how ReadRgbPng reports failure, and the exception keeps a test from comparing
  // nothing.
  if (picture.rgb.empty()) throw std::runtime_error("cannot read " + file.string());
  return std::move(picture.rgb);
}

std::vector<Rgb555> Rgb555FromRgb(const uint8_t* rgb, std::size_t pixels) {
  std::vector<Rgb555> frame(pixels);
  // The caller provides three bytes for each pixel. Dropping the low three bits maps 255 to 31 and
  // 8 to 1.
  for (std::size_t i = 0; i < pixels; ++i)
    frame[i] = MakeRgb555(rgb[3 * i] >> 3, rgb[3 * i + 1] >> 3, rgb[3 * i + 2] >> 3);
  return frame;
}

std::vector<Rgb555> ReadPngFrame(const fs::path& file) {
  const std::vector<uint8_t> rgb = ReadPngRgb(file);
  return Rgb555FromRgb(rgb.data(), rgb.size() / 3);
}

std::string ExtractPackItems(const fs::path& folder) {
  const testsupport::ProgramRun extract = testsupport::RunProgram(
      {std::string(ZEB_BINARY_DIR) + "/zebpack", "extract", (folder / "pelsark.").string(), (folder / "items").string()});
  if (extract.status == 0) return {};
  // An empty result means success, so a failure without error output still needs some text.
  return extract.err.empty() ? "zebpack extract failed" : extract.err;
}

std::vector<uint8_t> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<int16_t> ReadWavSamples(const fs::path& file) {
  const std::string bytes = ReadFile(file);
  // The data chunk of a canonical 44-byte-header PCM file.
  if (bytes.size() < 44 || bytes.compare(36, 4, "data") != 0) throw std::runtime_error("bad wav " + file.string());
  // An odd byte at the end is dropped: 47 bytes give one sample. The copy keeps the file's byte
  // order, so it expects a little-endian machine.
  std::vector<int16_t> samples((bytes.size() - 44) / 2);
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

std::string Fnv1aHex(const uint8_t* data, std::size_t size) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i < size; ++i) {
    // FNV-1a mixes the byte in before multiplying; swapping the two gives a different hash. The
    // product wraps at 64 bits, and empty input returns the starting value.
    h ^= data[i];
    h *= 0x100000001b3ull;
  }
  // Sixteen digits and the terminating zero.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

}  // namespace showtest
