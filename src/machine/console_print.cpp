// The text console: code page 437 texts out to a UTF-8 terminal and to the card's text screen
// (the output and the key wait are the system's own: posix/console_posix.cpp,
// windows/console_windows.cpp).
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "machine/console.h"
#include "machine/console_system.h"
#include "machine/videocard.h"

namespace {

void PrintToTextScreen(std::string_view text) {
  if (CurrentScreen().kind != ScreenKind::Text) return;
  for (const char c : text) {
    if (c == '\n') BiosTeletypeOutput('\r');
    BiosTeletypeOutput(static_cast<uint8_t>(c));
  }
}

}  // namespace

void ConsolePrint(std::string_view text) {
  PrintToTextScreen(text);
  WriteStandardOutput(Cp437ToUtf8(text));
}

void ConsolePrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length > 0) {
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    ConsolePrint(std::string_view(text.data(), static_cast<std::size_t>(length)));
  }
  va_end(again);
}
