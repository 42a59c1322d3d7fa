// The terminal on Linux (and under node): standard output is already a byte stream, the key wait
// puts the terminal in raw mode for the one read.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "machine/console.h"
#include "machine/console_system.h"

namespace {

// One read of one byte; -1 at end of input, on an error, or when a signal interrupted the
// wait (the host then looks at why).
int ReadOneByte() {
  unsigned char byte = 0;
  const ssize_t got = read(STDIN_FILENO, &byte, 1);
  return got == 1 ? byte : -1;
}

}  // namespace

void PrepareConsole() {}

bool ConsoleHasTerminal() { return isatty(STDIN_FILENO) == 1 || isatty(STDOUT_FILENO) == 1; }

void OpenConsoleIfNone() {}

void WriteStandardOutput(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

int TerminalWaitKey() {
  std::fflush(stdout);  // the prompt is on the screen before the wait
  termios saved{};
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) return ReadOneByte();
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return ReadOneByte();
  const int key = ReadOneByte();
  const int savedErrno = errno;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  errno = savedErrno;
  return key;
}
