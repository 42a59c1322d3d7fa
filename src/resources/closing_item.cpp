// The closing item's layout (pack.h): its check, encoder and decoder. Kept apart from the show's
// reader so that the pack tool and the tests use them without the show's fatal path.
#include <cstring>

#include "resources/pack.h"

namespace {

// EncodeClosingItem copies this many bytes of tag and DecodeClosingItem reads the lengths at
// offsets 8 and 10, so the two agree only while the tag takes 8 bytes.
constexpr std::size_t kTagSize = sizeof kClosingItemTag;

// Low byte first, whatever the host's byte order: 2Ch 01h reads as 300.
uint16_t ReadUint16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void AppendUint16(std::vector<uint8_t>& bytes, std::size_t value) {
  bytes.push_back(static_cast<uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<uint8_t>(value >> 8 & 0xFF));
}

// Control bytes and 7Fh fail, while 80h and up pass. A line end (0Ah) fails too, so words that
// passed the checks cannot hold one inside a line and split differently when decoded.
bool Printable(unsigned char byte) { return (byte >= 0x20 && byte < 0x7F) || byte >= 0x80; }

std::string Hex(unsigned char byte) {
  constexpr const char* kDigits = "0123456789ABCDEF";
  return std::string{kDigits[byte >> 4], kDigits[byte & 15], 'h'};
}

// Where `text` holds a byte the text screen cannot show: "byte 07h at column 3", else empty.
std::string UnprintableIn(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!Printable(byte)) return "byte " + Hex(byte) + " at column " + std::to_string(i + 1);
  }
  return {};
}

// The text's lines, each ended by 0Ah; false when the last one has no line end.
bool SplitLines(const uint8_t* text, std::size_t size, std::vector<std::string>& lines) {
  // `start` is the first byte not yet given to a line: "AB", 0Ah, 0Ah, "C", 0Ah yields "AB", an
  // empty line and "C". An empty text yields no lines and still returns true; CheckClosingLines
  // then refuses it for want of a heading.
  std::size_t start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] != '\n') continue;
    lines.emplace_back(reinterpret_cast<const char*>(text) + start, i - start);
    start = i + 1;
  }
  return start == size;
}

// The header's complaint about the lengths, or empty when they fill the item exactly.
std::string CheckLengths(std::size_t size, std::size_t nameLength, std::size_t textLength) {
  // Decoded lengths are 16-bit, so this sum cannot overflow.
  const std::size_t needed = kClosingItemHeader + nameLength + textLength;
  if (needed > size)
    return "a name of " + std::to_string(nameLength) + " and a text of " + std::to_string(textLength) +
           " bytes run past the item's " + std::to_string(size) + " bytes";
  if (needed < size) {
    const std::size_t extra = size - needed;
    return std::to_string(extra) + (extra == 1 ? " byte follows" : " bytes follow") + " the closing text";
  }
  return {};
}


}  // namespace

std::string CheckClosingName(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (name.size() > kClosingNameMaxLength)
    return "the name has " + std::to_string(name.size()) + " characters, at most " +
           std::to_string(kClosingNameMaxLength);
  // front() and back() need the empty name to have been turned away above.
  if (name.front() == ' ' || name.back() == ' ') return "the name begins or ends with a space";
  const std::string where = UnprintableIn(name);
  return where.empty() ? std::string() : "the name holds " + where;
}

std::string CheckClosingLines(const std::vector<std::string>& lines) {
  // Only the first line must have content; later ones may be empty.
  if (lines.empty() || lines[0].empty()) return "the text has no heading";
  if (lines.size() > kClosingTextMaxLines)
    return "the text has " + std::to_string(lines.size()) + " lines, the text screen holds " +
           std::to_string(kClosingTextMaxLines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line = "line " + std::to_string(i + 1);
    if (lines[i].size() > kClosingTextMaxColumns)
      return line + " has " + std::to_string(lines[i].size()) + " columns, the text screen has " +
             std::to_string(kClosingTextMaxColumns);
    const std::string where = UnprintableIn(lines[i]);
    if (!where.empty()) return line + " holds " + where;
  }
  return {};
}

std::string CheckClosingWords(const ClosingWords& words) {
  // The name's problem hides any in the lines: one complaint is returned at a time, and an empty
  // string means the words passed.
  std::string problem = CheckClosingName(words.name);
  return problem.empty() ? CheckClosingLines(words.lines) : problem;
}

// Nothing is checked here, and the length fields keep only 16 bits, so the words should have
// passed CheckClosingWords first.
std::vector<uint8_t> EncodeClosingItem(const ClosingWords& words) {
  std::size_t textLength = 0;
  // The extra one is the line's 0Ah: "Hello" and an empty line make 6 + 1 = 7 bytes.
  for (const std::string& line : words.lines) textLength += line.size() + 1;
  std::vector<uint8_t> item(kClosingItemTag, kClosingItemTag + kTagSize);
  AppendUint16(item, words.name.size());
  AppendUint16(item, textLength);
  item.insert(item.end(), words.name.begin(), words.name.end());
  for (const std::string& line : words.lines) {
    item.insert(item.end(), line.begin(), line.end());
    // The last line gets its end as well, which SplitLines insists on.
    item.push_back('\n');
  }
  return item;
}

bool StartsWithClosingTag(const uint8_t* bytes, std::size_t size) {
  // The size test comes before the comparison, so a tail shorter than the tag simply counts as
  // untagged.
  return bytes != nullptr && size >= kTagSize && std::memcmp(bytes, kClosingItemTag, kTagSize) == 0;
}

DecodedClosing DecodeClosingItem(const uint8_t* item, std::size_t size) {
  DecodedClosing decoded;
  // This must precede the tag and length reads, which rely on a whole header being present.
  if (item == nullptr || size < kClosingItemHeader) {
    decoded.error = "an item of " + std::to_string(item ? size : 0) + " bytes is shorter than its " +
                    std::to_string(kClosingItemHeader) + "-byte header";
    return decoded;
  }
  if (std::memcmp(item, kClosingItemTag, kTagSize) != 0) {
    decoded.error = "it does not start with the tag ZEBCLOSE";
    return decoded;
  }
  const std::size_t nameLength = ReadUint16(item + 8), textLength = ReadUint16(item + 10);
  // Until the lengths are known to fill the item exactly, the name and text must not be touched.
  decoded.error = CheckLengths(size, nameLength, textLength);
  if (!decoded.error.empty()) return decoded;
  const uint8_t* name = item + kClosingItemHeader;
  decoded.words.name.assign(reinterpret_cast<const char*>(name), nameLength);
  if (!SplitLines(name + nameLength, textLength, decoded.words.lines)) {
    decoded.error = "the text's last line has no line end";
    return decoded;
  }
  // The words are already filled in when this or the line split fails, so callers must look at
  // `error` before using them.
  decoded.error = CheckClosingWords(decoded.words);
  return decoded;
}
