// File reading and the all-or-nothing write of zebpack.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "zebpack.h"

namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

std::unique_ptr<FILE, FileCloser> OpenForReading(const std::string& path) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw ToolError{"cannot open " + path + " (" + std::strerror(errno) + ")"};
  return file;
}

// Writes all of `bytes` to `fd`; false on any error.
bool WriteAll(int fd, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

Bytes ReadWholeFile(const std::string& path, std::size_t limit) {
  auto file = OpenForReading(path);
  Bytes bytes;
  uint8_t block[65536];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
    if (got > limit - bytes.size()) {
      // Keep exactly `limit` bytes so that the caller can tell the file is longer than it wanted.
      bytes.insert(bytes.end(), block, block + (limit - bytes.size()));
      return bytes;
    }
    bytes.insert(bytes.end(), block, block + got);
  }
  if (std::ferror(file.get())) throw ToolError{"cannot read " + path};
  return bytes;
}

Bytes ReadFileStart(const std::string& path, std::size_t count) {
  auto file = OpenForReading(path);
  Bytes bytes(count);
  bytes.resize(std::fread(bytes.data(), 1, count, file.get()));
  return bytes;
}

void WriteFileAtomically(const std::string& path, const Bytes& bytes) {
  std::string pattern = path + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) throw ToolError{"cannot create a file beside " + path + " (" + std::strerror(errno) + ")"};
  mode_t mask = umask(0);
  umask(mask);
  bool ok = fchmod(fd, 0666 & ~mask) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = std::rename(name.data(), path.c_str()) == 0;
  if (!ok) {
    int error = errno;
    std::remove(name.data());
    throw ToolError{"cannot write " + path + " (" + std::strerror(error) + ")"};
  }
}
