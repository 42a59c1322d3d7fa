#pragma once
// The text console. The show's texts are code page 437; the terminal speaks UTF-8.
#include <string>
#include <string_view>

std::string Cp437ToUtf8(std::string_view text);
// Once at the start of a program, before anything is printed: standard output and error carry
// the bytes written (no line-end translation), and the console shows them as UTF-8.
void PrepareConsole();
// Write code-page-437 text to standard output (converted to UTF-8) and flush it. In text mode it
// goes to the card's text screen as well, through the BIOS teletype, as DOS's standard output
// took it there: "\n" as carriage return and line feed, the C library's text mode.
void ConsolePrint(std::string_view text);
// printf into code-page-437 text, then ConsolePrint.
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One key from the terminal: raw mode for the one read, restored afterwards. When standard input
// is not a terminal, one byte or end of file continues. Returns the byte, or -1 at end of file.
int TerminalWaitKey();
// Whether standard input or standard output is a terminal (a Windows console), where the texts
// printed are seen; started from a desktop's menu or a file manager, neither is.
bool ConsoleHasTerminal();
// For the sound set-up screen when the program has no console: on Windows a console window of
// its own, the standard streams connected to it (unless a file or a pipe takes them); on Linux
// no terminal can be opened, and nothing changes.
void OpenConsoleIfNone();
