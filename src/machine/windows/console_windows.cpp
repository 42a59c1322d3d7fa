// The console on Windows. Standard output and error are switched to binary mode, so that no
// "\n" becomes "\r\n" (nor a "\r\n" "\r\r\n") and every message carries the bytes it carries
// on Linux; the console is told that they are UTF-8. The show's own texts (Cp437ToUtf8's
// output) reach a console as UTF-16 through WriteConsoleW, which shows them whatever the code
// page and however the C library cuts its writes (a UTF-8 character cut in two shows as two
// replacement characters).
// The key wait reads one key press from the console's input, or one byte when standard input
// is a file or a pipe.
// zebinvit.exe is a windowed program, so that a double click in Explorer opens no console window
// behind the show; started from a console it attaches to that one, and the standard streams that
// no file or pipe takes are connected to it, so that its texts are printed there as a console
// program's are.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "machine/console.h"
#include "machine/console_system.h"

namespace {

int ReadOneByte() {
  unsigned char byte = 0;
  return _read(0, &byte, 1) == 1 ? byte : -1;
}

bool IsConsole(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

// A stream the process was started without: a windowed program's when no file or pipe was given.
bool Unconnected(std::FILE* stream, DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return _fileno(stream) < 0 || handle == INVALID_HANDLE_VALUE || handle == nullptr;
}

void ConnectToConsole(std::FILE* stream, DWORD which, const char* device, const char* mode) {
  if (!Unconnected(stream, which) || std::freopen(device, mode, stream) == nullptr) return;
  SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

void ConnectStreamsToConsole() {
  ConnectToConsole(stdin, STD_INPUT_HANDLE, "CONIN$", "r");
  ConnectToConsole(stdout, STD_OUTPUT_HANDLE, "CONOUT$", "w");
  ConnectToConsole(stderr, STD_ERROR_HANDLE, "CONOUT$", "w");
}

// Binary streams (the descriptors of streams that have one) and a UTF-8 console.
void MakeStreamsBinary() {
  std::fflush(stdout);
  std::fflush(stderr);
  for (std::FILE* stream : {stdout, stderr}) {
    if (_fileno(stream) >= 0) _setmode(_fileno(stream), _O_BINARY);
  }
  SetConsoleOutputCP(CP_UTF8);
}

}  // namespace

void PrepareConsole() {
  // A console program has its console already and the call fails; so it does without a parent's.
  if (AttachConsole(ATTACH_PARENT_PROCESS)) ConnectStreamsToConsole();
  MakeStreamsBinary();
}

bool ConsoleHasTerminal() { return IsConsole(STD_INPUT_HANDLE) || IsConsole(STD_OUTPUT_HANDLE); }

void OpenConsoleIfNone() {
  if (GetConsoleWindow() != nullptr || !AllocConsole()) return;
  ConnectStreamsToConsole();
  MakeStreamsBinary();
}

void WriteStandardOutput(std::string_view utf8) {
  std::fflush(stdout);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (output == INVALID_HANDLE_VALUE || output == nullptr || !GetConsoleMode(output, &mode) || utf8.empty()) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
    return;
  }
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  DWORD written = 0;
  WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

int TerminalWaitKey() {
  std::fflush(stdout);  // the prompt is on the screen before the wait
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input == INVALID_HANDLE_VALUE || input == nullptr || !GetConsoleMode(input, &mode)) return ReadOneByte();
  // A key press that gives a character (or any key without one, such as an arrow); the key
  // releases, the mouse and the window's events are passed over.
  for (;;) {
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!ReadConsoleInputW(input, &record, 1, &got) || got == 0) return -1;
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const WORD key = record.Event.KeyEvent.wVirtualKeyCode;
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) continue;
    const WCHAR character = record.Event.KeyEvent.uChar.UnicodeChar;
    return character != 0 && character < 0x100 ? character : 0;
  }
}
