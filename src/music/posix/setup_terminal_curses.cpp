// The sound set-up screen (RunSoundSetupScreen, sound_output.h) drawn with ncurses on the
// terminal the show was started from (the show's window is not open yet when it runs).
#if defined(__EMSCRIPTEN__)
#include "music/sound_internal.h"
#include "music/sound_output.h"

// The WebAssembly show has no terminal to draw on (node gives it no curses): the set-up fails
// as it does natively when standard input or output is not a terminal.
int32_t RunSoundSetupScreen(std::vector<SetupField>&) { return kSoundSetupFailed; }
#else
#include <curses.h>
#include <unistd.h>

#include <cstdio>

#include "music/sound_internal.h"
#include "music/sound_output.h"

namespace {

constexpr int kEscapeKey = 27;
constexpr int kEscapeDelayMs = 25;  // a lone Escape is not the start of an arrow key's sequence

void DrawSetupScreen(const std::vector<SetupField>& fields, size_t current) {
  erase();
  mvaddstr(kSetupTitleRow, 2, kSetupTitle);
  for (size_t i = 0; i < fields.size(); ++i) {
    const int row = kSetupFirstFieldRow + static_cast<int>(i);
    if (i == current) attron(A_REVERSE);
    mvaddstr(row, kSetupLabelColumn, fields[i].label.c_str());
    mvaddstr(row, kSetupValueColumn, SetupValueText(fields[i]).c_str());
    if (i == current) attroff(A_REVERSE);
  }
  mvaddstr(SetupHelpRow(fields), 2, kSetupHelp);
  refresh();
}

SetupKey ReadSetupKey() {
  switch (getch()) {
    case KEY_UP: return SetupKey::Up;
    case KEY_DOWN: return SetupKey::Down;
    case KEY_LEFT: return SetupKey::Left;
    case KEY_RIGHT: return SetupKey::Right;
    case '\n':
    case '\r':
    case KEY_ENTER: return SetupKey::Enter;
    case kEscapeKey: return SetupKey::Escape;
    case ERR: return SetupKey::Gone;  // the terminal went away
    default: return SetupKey::Other;
  }
}

int32_t SetupKeyLoop(std::vector<SetupField>& fields) {
  size_t current = 0;
  for (;;) {
    DrawSetupScreen(fields, current);
    const int32_t result = SetupScreenKey(fields, current, ReadSetupKey());
    if (result != kSetupStillOpen) return result;
  }
}

}  // namespace

int32_t RunSoundSetupScreen(std::vector<SetupField>& fields) {
  if (!SetupFieldsUsable(fields)) return kSoundSetupFailed;
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return kSoundSetupFailed;
  std::fflush(stdout);
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return kSoundSetupFailed;  // no usable terminal description
  set_term(screen);
  set_escdelay(kEscapeDelayMs);
  cbreak();
  noecho();
  keypad(stdscr, TRUE);
  curs_set(0);
  const std::vector<SetupField> before = fields;
  const int32_t result = SetupKeyLoop(fields);
  endwin();
  delscreen(screen);
  if (result != kSoundOk) fields = before;
  return result;
}
#endif
