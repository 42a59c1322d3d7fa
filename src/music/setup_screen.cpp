// The interactive sound set-up screen, drawn with ncurses on the terminal the show was started
// from (the show's window is not open yet when it runs). Up and down pick a line, left and right
// change its value, Enter accepts, Escape leaves.
#if defined(__EMSCRIPTEN__)
#include "music/sound_internal.h"

// The WebAssembly show has no terminal to draw on (node gives it no curses): the set-up fails
// as it does natively when standard input or output is not a terminal.
int32_t RunSoundSetupScreen(std::vector<SetupField>&) { return kSoundSetupFailed; }
#else
#include <curses.h>
#include <unistd.h>

#include <cstdio>

#include "music/sound_internal.h"

namespace {

constexpr int kEscapeKey = 27;
constexpr int kEscapeDelayMs = 25;  // a lone Escape is not the start of an arrow key's sequence
constexpr int kFirstFieldRow = 3;
constexpr int kValueColumn = 22;

void DrawSetupScreen(const std::vector<SetupField>& fields, size_t current) {
  erase();
  mvaddstr(1, 2, "sound set-up");
  for (size_t i = 0; i < fields.size(); ++i) {
    const SetupField& field = fields[i];
    const int row = kFirstFieldRow + static_cast<int>(i);
    if (i == current) attron(A_REVERSE);
    mvaddstr(row, 4, field.label.c_str());
    const std::string value = "< " + field.values[static_cast<size_t>(field.chosen)] + " >";
    mvaddstr(row, kValueColumn, value.c_str());
    if (i == current) attroff(A_REVERSE);
  }
  mvaddstr(kFirstFieldRow + static_cast<int>(fields.size()) + 1, 2,
           "arrows: choose   Enter: accept   Escape: leave");
  refresh();
}

void StepValue(SetupField& field, int delta) {
  const int count = static_cast<int>(field.values.size());
  field.chosen = (field.chosen + delta + count) % count;
}

// Runs the key loop on an open screen; returns the outcome.
int32_t SetupKeyLoop(std::vector<SetupField>& fields) {
  size_t current = 0;
  for (;;) {
    DrawSetupScreen(fields, current);
    const int key = getch();
    switch (key) {
      case KEY_UP: current = current == 0 ? fields.size() - 1 : current - 1; break;
      case KEY_DOWN: current = (current + 1) % fields.size(); break;
      case KEY_LEFT: StepValue(fields[current], -1); break;
      case KEY_RIGHT: StepValue(fields[current], 1); break;
      case '\n':
      case '\r':
      case KEY_ENTER: return kSoundOk;
      case kEscapeKey: return kSoundSetupCancelled;
      case ERR: return kSoundSetupFailed;  // the terminal went away
      default: break;  // KEY_RESIZE and other keys: draw again
    }
  }
}

bool FieldsUsable(const std::vector<SetupField>& fields) {
  if (fields.empty()) return false;
  for (const SetupField& field : fields)
    if (field.values.empty() || field.chosen < 0 || field.chosen >= static_cast<int>(field.values.size()))
      return false;
  return true;
}

}  // namespace

int32_t RunSoundSetupScreen(std::vector<SetupField>& fields) {
  if (!FieldsUsable(fields)) return kSoundSetupFailed;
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
