#pragma once
// Files as the show and its tools use them: always the bytes as they are (no text-mode
// translation of line ends or of a 0x1A byte), never inherited by a child process.
#include <cstddef>
#include <cstdio>

// A file descriptor for reading, or -1 with errno set.
int OpenForReading(const char* path);
// A new file for writing as a stream; nullptr with errno set (EEXIST: the name is taken).
std::FILE* CreateNewFile(const char* path);
// All of `size` bytes into a new file beside `path`, flushed to the disk, then moved over `path`
// in one step, replacing a file of that name: a reader sees the old file or the new one, never
// a part of either. When a step fails, errno says why and nothing is left behind.
enum class AtomicWrite { kDone, kNoFileBeside, kNotWritten };
AtomicWrite WriteFileAtomically(const char* path, const void* data, std::size_t size);
