/*
 * Forks a child whose body writes a report into a pipe, waits for it to end, then hands the report
 * back as a string. The terminal variant runs the child on a pseudo-terminal, collects what it
 * draws and types the keys once the awaited text has shown. Both variants share the same timed
 * wait and return the report only after a clean exit.
 */
#include "music/pty_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace music_test {
namespace {

std::string ReadAll(int fd) {
  std::string text;
  char buffer[256];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // End of file and a read error both end the loop; what came before is kept.
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// Waits for the child (generously); one still running then is killed. True when it ended by
// itself with status 0.
bool EndedCleanly(pid_t child) {
  int status = 0;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  pid_t ended = 0;
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < giveUp)
    poll(nullptr, 0, 10);
  if (ended == 0) {
    kill(child, SIGKILL);
    // Reaps the killed child, so no zombie is left behind.
    waitpid(child, &status, 0);
    return false;
  }
  return ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string RunOnTerminal(ChildBody child, const std::string& keys, const std::string& ready) {
  int report[2];
  if (pipe(report) != 0) return "";
  int master = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return "";
  if (pid == 0) {
    close(report[0]);
    setenv("TERM", "xterm", 1);
    child(report[1]);
    // Reached only if the body returns: the non-zero status marks the run as failed, and _exit
    // keeps the child from going on with the parent's tests.
    _exit(3);
  }
  // ReadAll sees end of file only when no write end is open, the parent's own copy included.
  close(report[1]);
  std::string screen;
  bool typed = false;
  // Generous: the child only has to draw a screen and read a few bytes.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < giveUp) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;  // the child has closed the terminal
      screen.append(buffer, static_cast<size_t>(n));
    }
    // Searches everything received so far, because the text may arrive split over several reads.
    if (!typed && screen.find(ready) != std::string::npos) {
      EXPECT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
      typed = true;
    }
  }
  const bool clean = EndedCleanly(pid);
  // Closed only after the child has ended: closing the master earlier would hang up its terminal.
  close(master);
  EXPECT_TRUE(typed) << "the screen never showed \"" << ready << "\":\n" << screen;
  EXPECT_TRUE(clean) << "the child did not end cleanly; its terminal showed:\n" << screen;
  std::string text = ReadAll(report[0]);
  close(report[0]);
  return clean ? text : "";
}

std::string RunWithoutTerminal(ChildBody child) {
  int report[2];
  if (pipe(report) != 0) return "";
  const pid_t pid = fork();
  if (pid < 0) return "";
  if (pid == 0) {
    close(report[0]);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    child(report[1]);
    _exit(3);
  }
  close(report[1]);
  const bool clean = EndedCleanly(pid);
  EXPECT_TRUE(clean);
  std::string text = ReadAll(report[0]);
  close(report[0]);
  return clean ? text : "";
}

}  // namespace music_test
