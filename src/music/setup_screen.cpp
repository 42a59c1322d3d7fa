// The sound set-up screen's rules, shared by the terminals that draw it (posix/setup_terminal_curses.cpp
// on Linux, windows/setup_terminal_windows.cpp): up and down pick a line, left and right change
// its value, Enter accepts, Escape leaves. Also the interpolation line every output offers.
#include <algorithm>

#include "music/sound_internal.h"

namespace {

void StepValue(SetupField& field, int delta) {
  const int count = static_cast<int>(field.values.size());
  field.chosen = (field.chosen + delta + count) % count;
}

}  // namespace

SetupField InterpolationSetupField() {
  return {"interpolation", {"1 tap (nearest)", "2 taps (linear)", "4 taps (cubic)", "8 taps (sinc)"}, 3};
}

int ChosenInterpolationTaps(const SetupField& field) {
  static constexpr int kTaps[] = {1, 2, 4, 8};
  return kTaps[std::clamp(field.chosen, 0, 3)];
}

bool SetupFieldsUsable(const std::vector<SetupField>& fields) {
  if (fields.empty()) return false;
  for (const SetupField& field : fields)
    if (field.values.empty() || field.chosen < 0 || field.chosen >= static_cast<int>(field.values.size()))
      return false;
  return true;
}

std::string SetupValueText(const SetupField& field) {
  return "< " + field.values[static_cast<size_t>(field.chosen)] + " >";
}

int SetupHelpRow(const std::vector<SetupField>& fields) {
  return kSetupFirstFieldRow + static_cast<int>(fields.size()) + 1;
}

int32_t SetupScreenKey(std::vector<SetupField>& fields, std::size_t& current, SetupKey key) {
  switch (key) {
    case SetupKey::Up: current = current == 0 ? fields.size() - 1 : current - 1; break;
    case SetupKey::Down: current = (current + 1) % fields.size(); break;
    case SetupKey::Left: StepValue(fields[current], -1); break;
    case SetupKey::Right: StepValue(fields[current], 1); break;
    case SetupKey::Enter: return kSoundOk;
    case SetupKey::Escape: return kSoundSetupCancelled;
    case SetupKey::Gone: return kSoundSetupFailed;
    case SetupKey::Other: break;  // a resize or another key: draw again
  }
  return kSetupStillOpen;
}
