// File reading and the all-or-nothing write of zebpack.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "host/files.h"
#include "zebpack.h"

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

std::unique_ptr<FILE, FileCloser> OpenStream(const std::string& path) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw ToolError{"cannot open " + path + " (" + std::strerror(errno) + ")"};
  return file;
}

}  // namespace

// Returns at most `limit` bytes, so a caller passes its maximum plus one and takes a larger result
// as too long.
Bytes ReadWholeFile(const std::string& path, std::size_t limit) {
  auto file = OpenStream(path);
  Bytes bytes;
  uint8_t block[65536];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
    // The size never exceeds `limit`, so the subtraction cannot wrap. With a limit of 70000, a
    // full first block leaves room for 4464 bytes of the second.
    if (got > limit - bytes.size()) {
      // Keep exactly `limit` bytes so that the caller can tell the file is longer than it wanted.
      bytes.insert(bytes.end(), block, block + (limit - bytes.size()));
      return bytes;
    }
    bytes.insert(bytes.end(), block, block + got);
  }
  // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
  if (std::ferror(file.get())) throw ToolError{"cannot read " + path};
  return bytes;
}

Bytes ReadFileStart(const std::string& path, std::size_t count) {
  auto file = OpenStream(path);
  Bytes bytes(count);
  // A file shorter than `count` gives a shorter result, so callers check its size before indexing.
  bytes.resize(std::fread(bytes.data(), 1, count, file.get()));
  return bytes;
}

void WriteFileAtomically(const std::string& path, const Bytes& bytes) {
  switch (::WriteFileAtomically(path.c_str(), bytes.data(), bytes.size())) {
    case AtomicWrite::kDone: return;
    case AtomicWrite::kNoFileBeside:
      throw ToolError{"cannot create a file beside " + path + " (" + std::strerror(errno) + ")"};
    case AtomicWrite::kNotWritten: throw ToolError{"cannot write " + path + " (" + std::strerror(errno) + ")"};
  }
}
