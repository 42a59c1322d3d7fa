// The sound set-up screen in a Windows console (Debian has no curses for mingw): drawn into a
// screen buffer of its own, so that the console's text is back as it was when the screen
// leaves, with the keys read from the console's input.
#include <windows.h>

#include <cstdio>
#include <string>

#include "music/sound_internal.h"
#include "music/sound_output.h"

namespace {

// Runs the set-up form as a blocking loop: draw every field, wait for one key, let SetupScreenKey
// act on it, and repeat until that gives a result other than kSetupStillOpen. RunSoundSetupScreen
// wraps the loop, saving the input mode and the field values first and putting the console back
// afterwards on every result. The helpers share no state; the screen and input handles are passed
// down to them.
constexpr WORD kNormal = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
constexpr WORD kReverse = BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE;

void Put(HANDLE screen, int row, int column, const std::string& text, WORD attribute) {
  const COORD at{static_cast<SHORT>(column), static_cast<SHORT>(row)};
  DWORD done = 0;
  WriteConsoleOutputCharacterA(screen, text.c_str(), static_cast<DWORD>(text.size()), at, &done);
  FillConsoleOutputAttribute(screen, attribute, static_cast<DWORD>(text.size()), at, &done);
}

// The fill runs on from row to row, so one call covers the whole buffer: 80 by 25 gives 2000
// cells. If the size cannot be read, the old contents stay.
void Clear(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(screen, &info)) return;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD done = 0;
  FillConsoleOutputCharacterA(screen, ' ', cells, COORD{0, 0}, &done);
  FillConsoleOutputAttribute(screen, kNormal, cells, COORD{0, 0}, &done);
}

void DrawSetupScreen(HANDLE screen, const std::vector<SetupField>& fields, size_t current) {
  Clear(screen);
  Put(screen, kSetupTitleRow, 2, kSetupTitle, kNormal);
  for (size_t i = 0; i < fields.size(); ++i) {
    const int row = kSetupFirstFieldRow + static_cast<int>(i);
    const WORD attribute = i == current ? kReverse : kNormal;
    Put(screen, row, kSetupLabelColumn, fields[i].label, attribute);
    Put(screen, row, kSetupValueColumn, SetupValueText(fields[i]), attribute);
  }
  Put(screen, SetupHelpRow(fields), 2, kSetupHelp, kNormal);
}

// Blocks until something needs a redraw or an action. Key releases, mouse and focus records are
// skipped; a resize counts as Other, so the loop draws the form again. A failed read gives Gone
// instead of retrying forever.
SetupKey ReadSetupKey(HANDLE input) {
  for (;;) {
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!ReadConsoleInputW(input, &record, 1, &got) || got == 0) return SetupKey::Gone;
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) return SetupKey::Other;
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    switch (record.Event.KeyEvent.wVirtualKeyCode) {
      case VK_UP: return SetupKey::Up;
      case VK_DOWN: return SetupKey::Down;
      case VK_LEFT: return SetupKey::Left;
      case VK_RIGHT: return SetupKey::Right;
      case VK_RETURN: return SetupKey::Enter;
      case VK_ESCAPE: return SetupKey::Escape;
      default: return SetupKey::Other;
    }
  }
}

int32_t SetupKeyLoop(HANDLE screen, HANDLE input, std::vector<SetupField>& fields) {
  size_t current = 0;
  for (;;) {
    DrawSetupScreen(screen, fields, current);
    const int32_t result = SetupScreenKey(fields, current, ReadSetupKey(input));
    if (result != kSetupStillOpen) return result;
  }
}

}  // namespace

int32_t RunSoundSetupScreen(std::vector<SetupField>& fields) {
  if (!SetupFieldsUsable(fields)) return kSoundSetupFailed;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD inputMode = 0, outputMode = 0;
  // GetConsoleMode fails on a handle redirected to a file or pipe, so this also tests that both
  // ends are a real console, before anything has been changed.
  if (!GetConsoleMode(input, &inputMode) || !GetConsoleMode(output, &outputMode)) return kSoundSetupFailed;
  std::fflush(stdout);
  const HANDLE screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (screen == INVALID_HANDLE_VALUE) return kSoundSetupFailed;
  SetConsoleActiveScreenBuffer(screen);
  // The size must lie between 1 and 100 even for a hidden cursor, or the call is refused.
  CONSOLE_CURSOR_INFO cursor{1, FALSE};
  SetConsoleCursorInfo(screen, &cursor);
  // Keys one at a time, not echoed; the window's size changes come as events.
  SetConsoleMode(input, ENABLE_WINDOW_INPUT);
  const std::vector<SetupField> before = fields;
  const int32_t result = SetupKeyLoop(screen, input, fields);
  SetConsoleMode(input, inputMode);
  SetConsoleActiveScreenBuffer(output);
  CloseHandle(screen);
  // Edits are made in place, so any result but kSoundOk puts the caller's values back.
  if (result != kSoundOk) fields = before;
  return result;
}
