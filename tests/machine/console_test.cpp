// Code page 437 to UTF-8, console output and the one-key wait, each output or input run in a
// forked child so the test program's own standard streams are untouched.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "machine/console.h"

namespace {

TEST(Cp437, SpotChecks) {
  EXPECT_EQ(Cp437ToUtf8("\xC4"), "\u2500");  // ─
  EXPECT_EQ(Cp437ToUtf8("\x85"), "\u00E0");  // à
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB"), "\u2554\u2550\u2557");  // ╔═╗
  EXPECT_EQ(Cp437ToUtf8("\xB3\xDB\xB0"), "\u2502\u2588\u2591");  // │█░
  EXPECT_EQ(Cp437ToUtf8("\xE1\xFD\xFF"), "\u00DF\u00B2\u00A0");  // ß² and no-break space
  EXPECT_EQ(Cp437ToUtf8("ZEB '98  --  11/13 april 1998\n"), "ZEB '98  --  11/13 april 1998\n");
  EXPECT_EQ(Cp437ToUtf8("ca plante l\x85 ??"), "ca plante l\u00E0 ??");
  EXPECT_EQ(Cp437ToUtf8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(Cp437ToUtf8(""), "");
}

// The C library's own code page 437 converter, where it is installed, as an independent table.
std::string ConvertWithIconv(iconv_t converter, unsigned char byte) {
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* inPointer = in;
  char* outPointer = out;
  size_t inLeft = 1, outLeft = sizeof out;
  if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1)) return "?";
  return std::string(out, sizeof out - outLeft);
}

TEST(Cp437, EveryByteAgreesWithTheSystemConverter) {
  iconv_t converter = iconv_open("UTF-8", "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP437 converter installed";
  for (int byte = 0x20; byte < 0x100; ++byte) {
    if (byte == 0x7F) continue;
    const char c = static_cast<char>(byte);
    EXPECT_EQ(Cp437ToUtf8(std::string_view(&c, 1)), ConvertWithIconv(converter, static_cast<unsigned char>(byte)))
        << std::hex << byte;
  }
  iconv_close(converter);
}

// Runs `body` in a child with standard input fed from `input` (then closed) and standard output
// into a pipe; returns what the child wrote. The child's exit status is checked.
template <typename Body>
std::string RunInChild(const std::string& input, Body body) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    body();
    std::fflush(stdout);
    _exit(0);
  }
  close(in[0]);
  close(out[1]);
  if (!input.empty() && write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    ADD_FAILURE() << "write to the child failed";
  }
  close(in[1]);
  std::string output;
  char buffer[256];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(got));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return output;
}

TEST(Console, PrintConvertsToUtf8) {
  EXPECT_EQ(RunInChild("", [] { ConsolePrint("\xC4\xC4 l\x85 \x01"); }), "\u2500\u2500 l\u00E0 \x01");
  EXPECT_EQ(RunInChild("", [] { ConsolePrintf("%s%d|%c", "\x85", 42, '\xC4'); }), "\u00E042|\u2500");
  EXPECT_EQ(RunInChild("", [] { ConsolePrintf("%s", ""); }), "");
}

TEST(Console, WaitKeyReadsOneByteAndEndOfInputIsMinusOne) {
  // Each key as a decimal number on standard output.
  auto keys = [](int count) {
    return [count] {
      for (int i = 0; i < count; ++i) std::printf("%d ", TerminalWaitKey());
    };
  };
  EXPECT_EQ(RunInChild("A", keys(2)), "65 -1 ");
  EXPECT_EQ(RunInChild("\x1B\r\xFF", keys(4)), "27 13 255 -1 ");
  EXPECT_EQ(RunInChild("", keys(1)), "-1 ");
}

}  // namespace
