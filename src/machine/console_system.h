#pragma once
// The system's part of console.cpp (posix/console_posix.cpp, windows/console_windows.cpp).
#include <string_view>

// UTF-8 text to standard output, flushed: the bytes as they are to a file or a pipe; to a
// Windows console as UTF-16, which it shows whatever its code page.
void WriteStandardOutput(std::string_view utf8);
