// zebpack's side of the pack's closing item (resources/pack.h): the manifest's InvitationName
// and ClosingText turned into code page 437, the item listed and checked, and written back out
// as the two keys and a UTF-8 text file.
#include <cstdio>
#include <filesystem>
#include <map>

#include "machine/console.h"
#include "zebpack.h"

namespace {

constexpr const char* kClosingTextFile = "12-ClosingText.txt";
// Far more than 25 lines of 80 characters take in UTF-8; a larger file is no closing text.
constexpr std::size_t kClosingTextFileLimit = 64 * 1024;

// The next code point of `text` from `at` (moved past it), or -1 where the bytes are not UTF-8
// (a stray continuation byte, a cut or overlong sequence, a surrogate, beyond U+10FFFF).
long NextCodePoint(const std::string& text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (extra == 0 || lead > 0xF4 || text.size() - at < static_cast<std::size_t>(extra)) return -1;
  long code = lead & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    const auto next = static_cast<unsigned char>(text[at++]);
    if ((next & 0xC0) != 0x80) return -1;
    code = code << 6 | (next & 0x3F);
  }
  constexpr long kSmallest[4] = {0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
  return code;
}

// Every printable character of code page 437, by its code point.
const std::map<long, char>& Cp437ByCodePoint() {
  static const std::map<long, char> table = [] {
    std::map<long, char> built;
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
      if (byte == 0x7F) continue;
      const std::string utf8 = Cp437ToUtf8(std::string(1, static_cast<char>(byte)));
      std::size_t at = 0;
      built[NextCodePoint(utf8, at)] = static_cast<char>(byte);
    }
    return built;
  }();
  return table;
}

std::string CodePointName(long code) {
  char name[24];  // room for any unsigned long, though a code point has at most 6 digits
  std::snprintf(name, sizeof name, "U+%04lX", static_cast<unsigned long>(code));
  return name;
}

// One line of UTF-8 as code page 437; `where` names the line in the message of a refusal.
std::string Utf8LineToCp437(const std::string& line, const std::string& where) {
  std::string out;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = at;
    const long code = NextCodePoint(line, at);
    const std::string column = where + ", column " + std::to_string(out.size() + 1);
    if (code < 0) throw ToolError{column + ": not UTF-8"};
    const auto found = Cp437ByCodePoint().find(code);
    if (found == Cp437ByCodePoint().end()) {
      const bool control = code < 0x20 || code == 0x7F;
      throw ToolError{column + ": " + CodePointName(code) +
                      (control ? "" : " '" + line.substr(start, at - start) + "'") +
                      " is not a printable character of code page 437"};
    }
    out.push_back(found->second);
  }
  return out;
}

// The text file's lines: a byte-order mark skipped, CR LF or LF line ends, the last line end
// optional.
std::vector<std::string> SplitTextFile(const Bytes& bytes) {
  std::string text(bytes.begin(), bytes.end());
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string Cp437Line(const std::string& line) { return Cp437ToUtf8(line) + "\n"; }

// A line of the text as list shows it, behind a margin.
std::string ListedLine(const std::string& line) { return line.empty() ? "   |\n" : "   | " + Cp437Line(line); }

// The closing item's bytes when the pack has more than its eleven items, else empty.
// The bytes after the eleven items when they are a closing item (they begin with its tag), else
// none: untagged bytes are no item, as the show reads them.
Bytes ClosingItemBytes(const Bytes& pack) {
  const auto begin = static_cast<std::size_t>(kDataPackSize);
  if (pack.size() <= begin || !StartsWithClosingTag(pack.data() + begin, pack.size() - begin)) return {};
  return Bytes(pack.begin() + static_cast<std::ptrdiff_t>(begin), pack.end());
}

}  // namespace

ClosingWords ReadClosingWords(const std::string& name, const std::string& nameWhere, const std::string& textPath) {
  ClosingWords words;
  words.name = Utf8LineToCp437(name, nameWhere + ": InvitationName");
  std::string problem = CheckClosingName(words.name);
  if (!problem.empty()) throw ToolError{nameWhere + ": InvitationName: " + problem};
  const Bytes bytes = ReadWholeFile(textPath, kClosingTextFileLimit + 1);
  if (bytes.size() > kClosingTextFileLimit)
    throw ToolError{textPath + ": larger than a closing text can be (64 KiB)"};
  const std::vector<std::string> lines = SplitTextFile(bytes);
  for (std::size_t i = 0; i < lines.size(); ++i)
    words.lines.push_back(Utf8LineToCp437(lines[i], textPath + ": line " + std::to_string(i + 1)));
  problem = CheckClosingLines(words.lines);
  if (!problem.empty()) throw ToolError{textPath + ": " + problem};
  return words;
}

std::string ListClosingItem(const Bytes& pack, std::size_t packLength) {
  const Bytes item = ClosingItemBytes(pack);
  if (item.empty()) return {};
  const std::size_t size = packLength - static_cast<std::size_t>(kDataPackSize);
  DecodedClosing decoded;
  if (size > kClosingItemMaxSize) {
    decoded.error = std::to_string(size) + " bytes follow the eleven items, the closing item has at most " +
                    std::to_string(kClosingItemMaxSize);
  } else {
    decoded = DecodeClosingItem(item.data(), item.size());
  }
  std::printf("12 %-17s %7d %7llu %-7s %-8s %s\n", "ClosingItem", kDataPackSize, static_cast<unsigned long long>(size),
              "text", "-",
              decoded.error.empty() ? "ok" : ("NOT VALID: " + decoded.error).c_str());
  if (!decoded.error.empty()) return "damaged closing item at offset " + std::to_string(kDataPackSize) + " (" + decoded.error + ")";
  // The words as the window and the terminal show them.
  std::fputs(("   InvitationName = " + Cp437ToUtf8(decoded.words.name) + "\n").c_str(), stdout);
  const std::string& heading = decoded.words.lines.front();
  std::string shown = ListedLine(heading) + ListedLine(std::string(heading.size(), '\xC4')) + ListedLine("");
  for (std::size_t i = 1; i < decoded.words.lines.size(); ++i) shown += ListedLine(decoded.words.lines[i]);
  std::fputs(shown.c_str(), stdout);
  return {};
}

std::vector<std::string> ExtractClosingItem(const Bytes& pack, const std::string& directory) {
  const Bytes item = ClosingItemBytes(pack);
  if (item.empty()) return {};
  const DecodedClosing decoded = DecodeClosingItem(item.data(), item.size());
  if (!decoded.error.empty())
    throw ToolError{"damaged closing item at offset " + std::to_string(kDataPackSize) + " (" + decoded.error + ")"};
  std::string text;
  for (const std::string& line : decoded.words.lines) text += Cp437Line(line);
  WriteFileAtomically((std::filesystem::path(directory) / kClosingTextFile).string(), Bytes(text.begin(), text.end()));
  return {"InvitationName = " + Cp437ToUtf8(decoded.words.name), std::string("ClosingText = ") + kClosingTextFile};
}
