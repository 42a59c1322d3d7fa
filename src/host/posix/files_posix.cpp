// Files on Linux (and under Emscripten's file system): descriptors closed on exec.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/files.h"

namespace {

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = write(fd, bytes + done, size - done);
    // A signal before any byte went out is retried; a short write just moves `done` on, so the
    // loop resumes at the first unwritten byte.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

int OpenForReading(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }

std::FILE* CreateNewFile(const char* path) {
  // O_EXCL makes the existence check and the creation one step; a taken name fails with EEXIST,
  // which TakeNumber reads to try the next number.
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) close(fd);
  return file;
}

AtomicWrite WriteFileAtomically(const char* path, const void* data, std::size_t size) {
  // Beside the target, so the rename stays within one file system.
  const std::string pattern = std::string(path) + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return AtomicWrite::kNoFileBeside;
  // mkstemp makes the file private; the finished one gets the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  // With a mask of 022 the mode becomes 0644. The data is synced before the rename gives it the
  // final name.
  bool ok = fchmod(fd, 0666 & ~mask) == 0 && WriteAll(fd, data, size) && fsync(fd) == 0;
  // close comes first so that it runs even after a failure.
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(name.data(), path) == 0;
  if (!ok) {
    // unlink may overwrite the errno the caller needs.
    const int error = errno;
    unlink(name.data());
    errno = error;
  }
  return ok ? AtomicWrite::kDone : AtomicWrite::kNotWritten;
}
