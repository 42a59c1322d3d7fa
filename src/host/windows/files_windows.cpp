// Files on Windows: binary mode always (in text mode the C library would stop a read at a 0x1A
// byte and turn each '\n' written into "\r\n"), handles not inherited by child processes, and a
// finished file moved over an existing one with MoveFileExW (rename never replaces there).
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "host/files.h"
#include "host/windows/command_line.h"

namespace {

// The C library's error number for the last Windows error, for the callers' strerror.
void SetErrnoFromLastError() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: errno = EACCES; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    default: errno = EIO; break;
  }
}

bool WriteAll(HANDLE file, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

// A new file beside `path` with a name of this process's own; INVALID_HANDLE_VALUE if none.
HANDLE CreateTemporaryBeside(const std::wstring& path, std::wstring& name) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    name = path + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

int OpenForReading(const char* path) { return _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

std::FILE* CreateNewFile(const char* path) {
  const int fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) _close(fd);
  return file;
}

AtomicWrite WriteFileAtomically(const char* path, const void* data, std::size_t size) {
  const std::wstring target = WideFromAnsi(path);
  if (target.empty()) {
    errno = ENOENT;
    return AtomicWrite::kNoFileBeside;
  }
  std::wstring name;
  const HANDLE file = CreateTemporaryBeside(target, name);
  if (file == INVALID_HANDLE_VALUE) {
    SetErrnoFromLastError();
    return AtomicWrite::kNoFileBeside;
  }
  bool ok = WriteAll(file, data, size) && FlushFileBuffers(file);
  ok = CloseHandle(file) && ok;
  if (ok) ok = MoveFileExW(name.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) {
    SetErrnoFromLastError();
    const int error = errno;
    DeleteFileW(name.c_str());
    errno = error;
  }
  return ok ? AtomicWrite::kDone : AtomicWrite::kNotWritten;
}
