// The capture's input files: key scripts (which key goes down when) and frame lists.
#include <algorithm>
#include <array>
#include <cctype>

#include "music/virtual/sound_virtual.h"
#include "capture/capture.h"

namespace {

// Turns text into key events and frame ranges, refusing a bad input whole instead of keeping the
// part that parsed. A script is cut into lines, each line loses its comment and is split into
// words, and those words fill one event: time first, then action, then key or motion. Key names go
// through a fixed table before single characters are tried. Frame lists share the same strict
// digit parser and end up sorted and merged, which the membership test relies on. The parsing
// helpers keep no state and pass views into the caller's text, so that text must outlive them.
struct KeyEntry {
  const char* name;
  KeyName key;
};

// Set-1 make codes. The grey cursor and page keys share their codes with the keypad and are told
// apart by the E0h prefix. Console bytes: what a DOS key read returns first (0 for a key that
// has no character of its own).
constexpr KeyEntry kKeys[] = {
    {"Escape", {0x01, false, 0x1B}},    {"Esc", {0x01, false, 0x1B}},   {"F1", {0x3B, false, 0}},
    {"F2", {0x3C, false, 0}},           {"F3", {0x3D, false, 0}},       {"F4", {0x3E, false, 0}},
    {"F5", {0x3F, false, 0}},           {"F6", {0x40, false, 0}},       {"F7", {0x41, false, 0}},
    {"F8", {0x42, false, 0}},           {"F9", {0x43, false, 0}},       {"F10", {0x44, false, 0}},
    {"F11", {0x57, false, 0}},          {"F12", {0x58, false, 0}},      {"Enter", {0x1C, false, 0x0D}},
    {"Return", {0x1C, false, 0x0D}},    {"Space", {0x39, false, 0x20}}, {"Tab", {0x0F, false, 0x09}},
    {"Backspace", {0x0E, false, 0x08}}, {"Up", {0x48, true, 0}},        {"Down", {0x50, true, 0}},
    {"Left", {0x4B, true, 0}},          {"Right", {0x4D, true, 0}},     {"Home", {0x47, true, 0}},
    {"End", {0x4F, true, 0}},           {"PageUp", {0x49, true, 0}},    {"PageDown", {0x51, true, 0}},
    {"PgUp", {0x49, true, 0}},          {"PgDn", {0x51, true, 0}},      {"Insert", {0x52, true, 0}},
    {"Delete", {0x53, true, 0}},        {"KP0", {0x52, false, '0'}},    {"KP1", {0x4F, false, '1'}},
    {"KP2", {0x50, false, '2'}},        {"KP3", {0x51, false, '3'}},    {"KP4", {0x4B, false, '4'}},
    {"KP5", {0x4C, false, '5'}},        {"KP6", {0x4D, false, '6'}},    {"KP7", {0x47, false, '7'}},
    {"KP8", {0x48, false, '8'}},        {"KP9", {0x49, false, '9'}},
};

// Letters by keyboard row, digits 1 to 9 then 0: their make codes run on along each row.
constexpr const char* kLetterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
// Runs parallel to kLetterRows: entry n is the make code of the first letter in row n, so a row
// added or moved in one must change in the other.
constexpr uint8_t kLetterRowStart[] = {0x10, 0x1E, 0x2C};
constexpr const char* kDigits = "1234567890";
constexpr uint8_t kDigitStart = 0x02;

// The sizes are compared first because std::equal is given no end for `b` and would read past a
// shorter one. The casts to unsigned char keep tolower defined for bytes above 127.
bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The position in a row is added to that row's start: 's' is at index 1 of the second row, so 0x1E
// + 1 gives 0x1F. Capitals find the same key, and the console byte is the lower-case letter either
// way. No character here sets the extended flag.
std::optional<KeyName> LookUpCharacterKey(char c) {
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::size_t row = 0; row < std::size(kLetterRows); ++row) {
    const std::string_view letters = kLetterRows[row];
    const std::size_t at = letters.find(lower);
    if (at != std::string_view::npos) {
      return KeyName{static_cast<uint8_t>(kLetterRowStart[row] + at), false, static_cast<uint8_t>(lower)};
    }
  }
  // '0' stands last, at index 9, so its code is 0x02 + 9 = 0x0B.
  const std::size_t at = std::string_view(kDigits).find(c);
  if (at != std::string_view::npos) {
    return KeyName{static_cast<uint8_t>(kDigitStart + at), false, static_cast<uint8_t>(c)};
  }
  return std::nullopt;
}

// Carriage return counts as space, so lines ending in CR LF parse like the others. Line feed is
// absent because scripts are split on it beforehand.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsSpace(line[i])) ++i;
    // The check drops the empty word that trailing space would otherwise leave; a blank line thus
    // gives an empty vector.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Decimal digits only, at most `maxDigits` of them (so that nothing overflows).
std::optional<uint64_t> ParseDigits(std::string_view text, std::size_t maxDigits) {
  // Empty text is an error, not zero; callers use this to refuse missing numbers. Leading zeros
  // count towards the limit.
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

constexpr std::size_t kMaxCountDigits = 18;   // below 10^18: far beyond any show
constexpr std::size_t kMaxSecondsDigits = 9;  // whole seconds, and digits after the point
// Bounds the size of the motion in both directions, so -32767 is the lowest accepted value.
constexpr int kMaxMouseMotion = 32767;

// Decimal seconds to a count of 48000 Hz frames, rounded up: an event is due once the show
// time has reached it exactly, with no floating point in the way.
std::optional<uint64_t> ParseSeconds(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  std::string_view fraction;
  if (point != std::string_view::npos) {
    fraction = text.substr(point + 1);
    // A point needs digits after it: "5." and "." are refused, while ".5" is accepted with zero
    // whole seconds.
    if (fraction.empty()) return std::nullopt;
  }
  const auto seconds =
      whole.empty() && !fraction.empty() ? std::optional<uint64_t>(0) : ParseDigits(whole, kMaxSecondsDigits);
  if (!seconds) return std::nullopt;
  uint64_t numerator = 0;
  uint64_t denominator = 1;
  if (!fraction.empty()) {
    const auto digits = ParseDigits(fraction, kMaxSecondsDigits);
    if (!digits) return std::nullopt;
    numerator = *digits;
    // The denominator follows the number of digits written, not their value: "05" gives 5/100 and
    // "5" gives 5/10.
    for (std::size_t i = 0; i < fraction.size(); ++i) denominator *= 10;
  }
  const uint64_t rate = kVirtualSampleRate;
  // Adding denominator - 1 before dividing rounds up. At 48000, 0.5 gives (240000 + 9) / 10 =
  // 24000 exactly, while 0.00001 gives (48000 + 99999) / 100000 = 1, not 0. With nine digits at
  // most, the products stay far below the 64-bit limit.
  return *seconds * rate + (numerator * rate + denominator - 1) / denominator;
}

// The prefix letter picks the clock and must be lower case, unlike action and key names. On
// failure `event.clock` may already be set, so the event must be discarded.
bool ParseWhen(std::string_view word, ScriptEvent& event) {
  if (word.size() < 2) return false;
  const std::string_view number = word.substr(1);
  std::optional<uint64_t> value;
  switch (word[0]) {
    case 'f':
      event.clock = EventClock::Frame;
      value = ParseDigits(number, kMaxCountDigits);
      break;
    case 't':
      event.clock = EventClock::Tick;
      value = ParseDigits(number, kMaxCountDigits);
      break;
    case 's':
      event.clock = EventClock::Seconds;
      value = ParseSeconds(number);
      break;
    default:
      return false;
  }
  if (!value) return false;
  event.when = *value;
  return true;
}

std::optional<int> ParseMotion(std::string_view text) {
  bool negative = false;
  // Just one sign is removed; a second one, as in "+-5", then fails as a non-digit.
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const auto magnitude = ParseDigits(text, 6);
  // Six digits still allow values such as 40000, so the range is checked before the narrowing to
  // int.
  if (!magnitude || *magnitude > static_cast<uint64_t>(kMaxMouseMotion)) return std::nullopt;
  const int value = static_cast<int>(*magnitude);
  return negative ? -value : value;
}

std::optional<EventAction> ParseAction(std::string_view word) {
  constexpr std::pair<const char*, EventAction> kActions[] = {
      {"down", EventAction::Down},   {"up", EventAction::Up},           {"tap", EventAction::Tap},
      {"mouse", EventAction::Mouse}, {"console", EventAction::Console},
  };
  for (const auto& [name, action] : kActions) {
    if (EqualNoCase(word, name)) return action;
  }
  return std::nullopt;
}

// One line without its comment; the error text when it is bad, else empty.
std::string ParseLine(const std::vector<std::string_view>& words, ScriptEvent& event) {
  // Copies the word into the message, so the error text does not depend on the script's text
  // staying alive.
  const auto quoted = [](std::string_view w) { return "'" + std::string(w) + "'"; };
  // `words` must not be empty; ParseKeyScript skips blank lines before it calls this.
  if (!ParseWhen(words[0], event)) {
    return "bad time " + quoted(words[0]) + " (f<frame>, t<tick> or s<seconds>)";
  }
  if (words.size() < 2) return "missing action after the time";
  const auto action = ParseAction(words[1]);
  if (!action) return "unknown action " + quoted(words[1]);
  event.action = *action;
  if (words.size() < 3) {
    return *action == EventAction::Mouse ? "missing motion after 'mouse'"
                                         : "missing key after " + quoted(words[1]);
  }
  // Names the first surplus word, and comes before the key or motion is looked at, so an extra
  // word is reported even when the third one is bad too.
  if (words.size() > 3) return "unexpected " + quoted(words[3]);
  if (*action == EventAction::Mouse) {
    const auto motion = ParseMotion(words[2]);
    if (!motion) return "bad mouse motion " + quoted(words[2]);
    event.mouseDy = *motion;
    return {};
  }
  const auto key = LookUpKey(words[2]);
  if (!key) return "unknown key " + quoted(words[2]);
  event.scan = key->scan;
  event.extended = key->extended;
  event.consoleByte = key->consoleByte;
  return {};
}

}  // namespace

// Table names are tried first and ignore case. A name of one character falls through to letters
// and digits; any other unknown name gives nullopt.
std::optional<KeyName> LookUpKey(std::string_view name) {
  for (const KeyEntry& entry : kKeys) {
    if (EqualNoCase(name, entry.name)) return entry.key;
  }
  if (name.size() == 1) return LookUpCharacterKey(name[0]);
  return std::nullopt;
}

KeyScript ParseKeyScript(std::string_view text) {
  KeyScript script;
  int lineNumber = 0;
  while (!text.empty()) {
    // Counted before blank and comment lines are skipped, so the number in an error matches the
    // line in the file, starting from 1.
    ++lineNumber;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a final line feed the rest becomes empty, which ends the loop after the last line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    line = line.substr(0, line.find('#'));
    const auto words = SplitWords(line);
    if (words.empty()) continue;
    // Starts zeroed or at its defaults for every line, since a mouse line leaves the key fields
    // untouched and a key line leaves the motion untouched.
    ScriptEvent event{};
    std::string error = ParseLine(words, event);
    if (!error.empty()) {
      // Earlier good events go too, so a script with an error never yields a partial show.
      script.events.clear();
      script.errorLine = lineNumber;
      script.error = std::move(error);
      return script;
    }
    // Events keep the order of the file; they are not sorted by time, and different clocks may be
    // mixed.
    script.events.push_back(event);
  }
  return script;
}

bool FrameList::Contains(uint64_t frame) const {
  // The first range that starts after `frame`; the one before it is the only candidate.
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), frame,
                                      [](uint64_t f, const FrameRange& r) { return f < r.first; });
  // With ranges 0-4 and 10-20, frame 7 finds 10-20 as the next range and then fails against 4. An
  // empty list, or a frame before the first range, stops at begin(), where std::prev would be
  // invalid.
  return after != ranges.begin() && frame <= std::prev(after)->last;
}

std::optional<FrameList> ParseFrameList(std::string_view text) {
  FrameList list;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = Trim(text.substr(0, comma));
    const std::size_t dash = item.find('-');
    const auto first = ParseDigits(Trim(item.substr(0, dash)), kMaxCountDigits);
    const auto last =
        dash == std::string_view::npos ? first : ParseDigits(Trim(item.substr(dash + 1)), kMaxCountDigits);
    // Also refuses empty items, so "", "1,,2" and a trailing comma fail the whole list, as does a
    // backward range such as 9-3.
    if (!first || !last || *last < *first) return std::nullopt;
    list.ranges.push_back({*first, *last});
    if (comma == std::string_view::npos) break;
    text = text.substr(comma + 1);
  }
  std::sort(list.ranges.begin(), list.ranges.end(),
            [](const FrameRange& a, const FrameRange& b) { return a.first < b.first; });
  // Overlapping or touching ranges become one, so that Contains needs look at one range only.
  std::vector<FrameRange> merged;
  for (const FrameRange& range : list.ranges) {
    // The + 1 joins neighbours: 5, 6-9 and 10-20 become 5-20. It cannot overflow, as numbers have
    // at most 18 digits.
    if (!merged.empty() && range.first <= merged.back().last + 1) {
      // The maximum matters when a range lies inside the previous one: 3-4 after 1-9 must leave
      // the end at 9.
      merged.back().last = std::max(merged.back().last, range.last);
    } else {
      merged.push_back(range);
    }
  }
  list.ranges = std::move(merged);
  return list;
}
