// The closing item's fixtures (closing_fixture.h).
#include "support/closing_fixture.h"

#include "machine/console.h"

namespace closingtest {

ClosingWords SampleWords() {
  // The bytes are code page 437, where 82h is é. The literal before disk is split because a hex
  // escape swallows the hex digits after it, and d is one.
  return {"Caf\x82 Demo Night \x82t\x82 2027",
          {"Caf\x82 Demo Night  --  1/3 july 2027", "\xDA\xC4\xC4\xBF  bring your own \xAE" "disk\xAF", "",
           "see you there!"}};
}

std::vector<uint8_t> LayOut(const std::string& name, const std::string& text) {
  std::vector<uint8_t> item{'Z', 'E', 'B', 'C', 'L', 'O', 'S', 'E'};
  // Each length goes in as 16 bits, low byte first, the name's before the text's: a name of 5
  // becomes 05 00.
  for (std::size_t length : {name.size(), text.size()}) {
    item.push_back(static_cast<uint8_t>(length & 0xFF));
    item.push_back(static_cast<uint8_t>(length >> 8));
  }
  item.insert(item.end(), name.begin(), name.end());
  item.insert(item.end(), text.begin(), text.end());
  return item;
}

namespace {

std::string Lines(int count, std::size_t columns) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(columns, static_cast<char>('a' + i % 26)) + "\n";
  return text;
}

// Also grows an item: resize fills the added bytes with zeros, which is how the last entry of
// Damages gets 2118 bytes from a 27-byte item.
std::vector<uint8_t> Cut(std::vector<uint8_t> item, std::size_t size) {
  item.resize(size);
  return item;
}

}  // namespace

// Each entry breaks a single rule, so the expected reason names that damage. The limits are
// overstepped by one: 26 lines against 25, 81 columns against 80.
std::vector<Damage> Damages() {
  const std::vector<uint8_t> good = LayOut("Night", "Night\nbye\n");  // 12 + 5 + 10 bytes
  std::vector<uint8_t> hugeName = good;
  // Bytes 8 and 9, right after the eight-byte tag, hold the name's length. Both at FFh give 65535,
  // while the text's length stays 10.
  hugeName[8] = 0xFF;
  hugeName[9] = 0xFF;
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  return {
      {"header cut", Cut(good, 11), "an item of 11 bytes is shorter than its 12-byte header"},
      {"text cut", Cut(good, 26), "a name of 5 and a text of 10 bytes run past the item's 26 bytes"},
      {"name length past the end", hugeName, "a name of 65535 and a text of 10 bytes run past the item's 27 bytes"},
      {"bytes after the text", trailing, "1 byte follows the closing text"},
      {"control byte in the name", LayOut("Ni\aht", "Night\nbye\n"), "the name holds byte 07h at column 3"},
      {"control byte in the text", LayOut("Night", "Night\nb\tye\n"), "line 2 holds byte 09h at column 2"},
      {"DEL in the text", LayOut("Night", "Night\nbye\x7F\n"), "line 2 holds byte 7Fh at column 4"},
      {"26 lines", LayOut("Night", Lines(26, 10)), "the text has 26 lines, the text screen holds 25"},
      {"81 columns", LayOut("Night", Lines(3, 80) + std::string(81, 'x') + "\n"),
       "line 4 has 81 columns, the text screen has 80"},
      {"name of 81 characters", LayOut(std::string(81, 'n'), "Night\n"), "the name has 81 characters, at most 80"},
      {"empty name", LayOut("", "Night\n"), "the name is empty"},
      {"name ending with a space", LayOut("Night ", "Night\n"), "the name begins or ends with a space"},
      {"no heading", LayOut("Night", "\nbye\n"), "the text has no heading"},
      {"last line without its end", LayOut("Night", "Night\nbye"), "the text's last line has no line end"},
      {"more than a closing item", Cut(good, kClosingItemMaxSize + 1),
       "2118 bytes follow the eleven items, the closing item has at most 2117"},
  };
}

// The reasons fix the order of the checks: 5 bytes are reported as too short before the tag
// matters, and 2118 bytes of Z as untagged rather than too long.
std::vector<Damage> UntaggedTails() {
  std::vector<uint8_t> badTag = LayOut("Night", "Night\nbye\n");
  badTag[7] = 'X';
  const std::string note = "zeb98 test";
  return {
      {"another tag", badTag, "it does not start with the tag ZEBCLOSE"},
      {"bytes of one's own", std::vector<uint8_t>(note.begin(), note.end()),
       "an item of 10 bytes is shorter than its 12-byte header"},
      {"the tag cut", Cut(badTag, 5), "an item of 5 bytes is shorter than its 12-byte header"},
      {"more bytes than any closing item", std::vector<uint8_t>(kClosingItemMaxSize + 1, 'Z'),
       "it does not start with the tag ZEBCLOSE"},
  };
}

// Needs at least one line. The underline is measured before the conversion, while a character is
// still one byte: the sample's heading gets 34 underline characters, but would get 35 once its é
// takes two bytes in UTF-8.
std::string PrintedText(const ClosingWords& words) {
  const std::string& heading = words.lines.front();
  std::string text = heading + "\n" + std::string(heading.size(), '\xC4') + "\n\n";
  for (std::size_t i = 1; i < words.lines.size(); ++i) text += words.lines[i] + "\n";
  return Cp437ToUtf8(text);
}

}  // namespace closingtest
