#pragma once
// Runs a piece of the program in a child process on a pseudo-terminal and types keys into it:
// how the tests drive the sound set-up screen.
#include <string>

namespace music_test {

// The child runs `child(fd)` with the terminal as its standard input and output (TERM=xterm)
// and writes its report to `fd`; it must end with _exit. Once `ready` has appeared on the
// terminal the test types `keys`. Returns the report, or "" when the child failed or hung.
using ChildBody = void (*)(int fd);
std::string RunOnTerminal(ChildBody child, const std::string& keys, const std::string& ready = "set-up");
// The same without a terminal: standard input and output are /dev/null.
std::string RunWithoutTerminal(ChildBody child);

// xterm's cursor keys in the keypad mode the screen turns on.
inline const std::string kKeyUp = "\x1bOA", kKeyDown = "\x1bOB", kKeyRight = "\x1bOC", kKeyLeft = "\x1bOD";

}  // namespace music_test
