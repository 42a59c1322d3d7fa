// zebpack make: an invitation's pack from its description file. The description's words are
// painted with the show's own painters (tools/content/art) into a folder, with the manifest that
// names them and the author's own files, and the pack is built from that manifest as `zebpack
// build` builds it. The default content is made this way from assets/zeb98.invitation.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "art/art.h"
#include "zebpack.h"

#ifdef _WIN32
#include <windows.h>
#endif

#ifndef ZEBPACK_FONT_DIR
// Fallback for a build that does not define the folder itself; FontFolder returns it when nothing
// else names one.
#define ZEBPACK_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace fs = std::filesystem;

namespace {

// The description's keys for words, and which of the painted items draw each.
struct WordKey {
  const char* key;
  Words PartyWords::*field;
  const char* paintedBy;  // items, space-separated
};
// The position of a key in this table is also its index in Description::given, so the two stay in
// step when a row is added. The item names must be spelled as in kPaintedItems, or CheckComplete
// will not ask for the word.
constexpr WordKey kWordKeys[] = {
    {"Name", &PartyWords::name, "TitleSheet RingCaption BrowserPanel ClosingOverlay"},
    {"Dates", &PartyWords::dates, "RingCaption BrowserPanel ClosingOverlay"},
    {"Place", &PartyWords::place, "RingCaption BrowserPanel ClosingOverlay"},
    {"Country", &PartyWords::country, "RingCaption BrowserPanel ClosingOverlay"},
    {"Tagline", &PartyWords::tagline, "RingCaption"},
    {"Farewell", &PartyWords::farewell, "ClosingOverlay"},
    {"Competitions", &PartyWords::competitions, "ClosingOverlay"},
};
// Text names a file rather than holding words, so it stands outside kWordKeys with a painter list
// of its own.
constexpr const char* kTextPaintedBy = "BrowserPanel BrowserText";
// Loops and ItemIndex run to kPackItemCount and index kPaintedItems with the same number, so the
// two sizes must agree.
static_assert(std::size(kPaintedItems) == kPackItemCount);

struct Description {
  std::string path;
  PartyWords words;
  // Tells a key written with no value, as in "Tagline =", from a key left out: both leave the
  // words empty, but only the second is refused by CheckComplete.
  bool given[std::size(kWordKeys)] = {};
  std::string text, closingText, invitationName, module;  // files resolved; empty when not given
  std::string invitationNameWhere;                         // FILE:LINE of InvitationName
  std::string items[kPackItemCount];                       // the author's own files
  std::string dither[kPackItemCount];                      // "on"/"off" when given
};

// The carriage return counts as blank, so a file with CRLF line ends reads the same. Text that is
// all blanks gives an empty string, because first stops at last.
std::string Trim(const std::string& text) {
  std::size_t first = 0, last = text.size();
  while (first < last && (text[first] == ' ' || text[first] == '\t' || text[first] == '\r')) ++first;
  while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t' || text[last - 1] == '\r')) --last;
  return text.substr(first, last - first);
}

int ItemIndex(const std::string& name) {
  for (int i = 0; i < kPackItemCount; ++i)
    if (name == kPaintedItems[i].name) return i;
  return -1;
}

// The spaces added at both ends make whole names match only: "Browser" is not found in
// "BrowserPanel BrowserText", while the first and last names still are.
bool PaintedBy(const char* items, const std::string& item) {
  const std::string list = std::string(" ") + items + " ";
  return list.find(" " + item + " ") != std::string::npos;
}

// A filled slot is itself the mark that the key was given, which is why an empty value must be
// refused. A relative value is taken from the description's folder; an absolute one replaces that
// folder when the paths are joined.
void SetFile(std::string& slot, const std::string& where, const std::string& key, const std::string& value,
             const fs::path& folder) {
  if (!slot.empty()) throw ToolError{where + ": " + key + " is given twice"};
  if (value.empty()) throw ToolError{where + ": " + key + " names no file"};
  slot = (folder / value).string();
}

// An empty value passes and still counts as given, which is how an author asks for no words.
void SetWords(Description& d, std::size_t k, const std::string& where, int line, const std::string& value) {
  if (d.given[k]) throw ToolError{where + ": " + kWordKeys[k].key + " is given twice"};
  // Read as unsigned, so that the bytes of a UTF-8 letter, 0x80 and up, fall above 0x7E whatever
  // the sign of char. A tab inside the value is refused too.
  for (unsigned char c : value)
    if (c < 0x20 || c > 0x7E)
      throw ToolError{where + ": " + kWordKeys[k].key + " holds a character the pictures cannot draw (plain ASCII only)"};
  d.given[k] = true;
  // The words carry their file and line with them, so that a later complaint can point at the
  // description.
  d.words.*kWordKeys[k].field = Words{value, d.path, line, kWordKeys[k].key};
}

void ParseLine(Description& d, const std::string& where, int line, const std::string& key, const std::string& value,
               const fs::path& folder) {
  for (std::size_t k = 0; k < std::size(kWordKeys); ++k)
    if (key == kWordKeys[k].key) return SetWords(d, k, where, line, value);
  if (key == "Text") return SetFile(d.text, where, key, value, folder);
  if (key == "ClosingText") return SetFile(d.closingText, where, key, value, folder);
  if (key == "Module") return SetFile(d.module, where, key, value, folder);
  if (key == "InvitationName") {
    if (!d.invitationName.empty()) throw ToolError{where + ": InvitationName is given twice"};
    if (value.empty()) throw ToolError{where + ": InvitationName is empty"};
    d.invitationName = value;
    d.invitationNameWhere = where;
    return;
  }
  // Without a dot, find gives npos and substr takes the whole key. "TitleSheet.dither" has its dot
  // at 10, so the item is "TitleSheet" and the option "dither".
  const std::size_t dot = key.find('.');
  const int index = ItemIndex(key.substr(0, dot));
  if (index < 0) throw ToolError{where + ": unknown key '" + key + "'"};
  if (dot == std::string::npos) return SetFile(d.items[index], where, key, value, folder);
  if (key.substr(dot + 1) != "dither") throw ToolError{where + ": unknown option '" + key.substr(dot + 1) + "'"};
  if (value != "on" && value != "off") throw ToolError{where + ": dither must be on or off, not '" + value + "'"};
  d.dither[index] = value;
}

Description ReadDescription(const std::string& path) {
  constexpr std::size_t kLimit = 1 << 20;
  // One byte more than the limit is asked for, so that the test below can tell a file of exactly
  // 1,048,576 bytes, which is accepted, from a longer one.
  const Bytes bytes = ReadWholeFile(path, kLimit + 1);
  if (bytes.size() > kLimit) throw ToolError{path + ": larger than a description can be (1 MiB)"};
  const std::string text(bytes.begin(), bytes.end());
  // Empty when the description is named without a folder; its files are then found from the
  // current directory.
  const fs::path folder = fs::path(path).parent_path();
  Description d;
  d.path = path;
  std::size_t start = 0;
  // The number goes up in the loop header, so blank and comment lines skipped by continue are
  // counted and messages give the line an editor shows.
  for (int number = 1; start < text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(start, end - start));
    // Moved on before any continue, or a blank line would be read for ever. After a last line
    // without a newline, start is past the size and the loop ends.
    start = end + 1;
    // Only a # that opens the line makes a comment; later in a line it belongs to the value.
    if (line.empty() || line[0] == '#') continue;
    const std::string where = path + ":" + std::to_string(number);
    // The first equals sign divides the line, so a value may hold more of them: "Tagline = a=b"
    // gives "a=b".
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) throw ToolError{where + ": expected 'Key = value'"};
    ParseLine(d, where, number, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), folder);
  }
  return d;
}

// Every word and the text that the items to be painted draw must be given.
void CheckComplete(const Description& d) {
  for (int i = 0; i < kPackItemCount; ++i) {
    // An item the author supplies as a file asks for no words, so a description need only give
    // what the remaining items paint.
    if (!d.items[i].empty() || !kPaintedItems[i].fromWords) continue;
    const std::string item = kPaintedItems[i].name;
    for (std::size_t k = 0; k < std::size(kWordKeys); ++k)
      if (!d.given[k] && PaintedBy(kWordKeys[k].paintedBy, item))
        throw ToolError{d.path + ": " + kWordKeys[k].key + " is missing (" + item +
                        " paints it; write '" + kWordKeys[k].key + " =' for none)"};
    if (d.text.empty() && PaintedBy(kTextPaintedBy, item))
      throw ToolError{d.path + ": Text is missing (" + item + " paints the invitation text)"};
  }
  // ClosingText alone is accepted: the party's Name then serves as the invitation's name, here and
  // in ManifestText.
  if (!d.invitationName.empty() && d.closingText.empty())
    throw ToolError{d.path + ": InvitationName is given without ClosingText (both or neither)"};
  // The closing words checked here, before anything is painted, so that a fault names the
  // description's own line (the manifest made from it is a scratch file).
  if (!d.closingText.empty()) {
    // The result of ReadClosingWords is dropped; the call is made for its checks. The place passed
    // with the name is the line of whichever key supplied it.
    const bool own = !d.invitationName.empty();
    ReadClosingWords(own ? d.invitationName : d.words.name.text, own ? d.invitationNameWhere : d.words.name.file + ":" + std::to_string(d.words.name.line),
                     d.closingText);
  }
}

// Where the painters find DejaVu: --fonts, else ZEB_FONTS, else the system's folder (beside the
// program on Windows, where the zip brings them).
std::string FontFolder(const std::string& option) {
  if (!option.empty()) return option;
  // A variable that is set but empty counts as not set.
  if (const char* env = std::getenv("ZEB_FONTS"); env != nullptr && *env != '\0') return env;
#ifdef _WIN32
  wchar_t program[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  // Zero means the call failed, and a length of MAX_PATH means the path was cut short; either way
  // the built-in folder is used.
  if (length > 0 && length < MAX_PATH) return (fs::path(program).parent_path() / "fonts").string();
#endif
  return ZEBPACK_FONT_DIR;
}

void CheckFonts(const std::string& folder) {
  for (const char* file : kFontFiles)
    if (!fs::is_regular_file(fs::path(folder) / file))
      throw ToolError{"the DejaVu fonts are not in " + folder + " (no " + file +
                      "): install fonts-dejavu-core, or name their folder with --fonts DIR or ZEB_FONTS"};
}

// A folder of its own for the painted files, removed with everything in it at the end.
struct ScratchFolder {
  fs::path path;
  ScratchFolder() {
    std::random_device seed;
    for (int attempt = 0; attempt < 16 && path.empty(); ++attempt) {
      const fs::path candidate = fs::temp_directory_path() / ("zebpack-make-" + std::to_string(seed()));
      std::error_code error;
      // create_directory returns true only for a folder it has just made. A name already taken
      // leads to another try, so the destructor never removes a folder that was there before.
      if (fs::create_directory(candidate, error)) path = candidate;
    }
    if (path.empty()) throw ToolError{"cannot make a folder in " + fs::temp_directory_path().string()};
  }
  ~ScratchFolder() {
    // With an error code, remove_all reports a failed removal without throwing, which a destructor
    // must not do while another exception is passing through.
    std::error_code error;
    fs::remove_all(path, error);
  }
  // A copy would remove the folder while the first object still uses it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
};

std::string ReadTextFile(const std::string& path) {
  constexpr std::size_t kLimit = 1 << 20;
  const Bytes bytes = ReadWholeFile(path, kLimit + 1);
  if (bytes.size() > kLimit) throw ToolError{path + ": larger than an invitation text can be (1 MiB)"};
  return std::string(bytes.begin(), bytes.end());
}

bool NeedsText(const Description& d) {
  for (int i = 0; i < kPackItemCount; ++i)
    if (d.items[i].empty() && PaintedBy(kTextPaintedBy, kPaintedItems[i].name)) return true;
  return false;
}

bool NeedsFonts(const Description& d) {
  for (int i = 0; i < kPackItemCount; ++i)
    if (d.items[i].empty() && kPaintedItems[i].fromWords) return true;
  return false;
}

// Paints every item the author did not give into `folder`.
void PaintItems(const Description& d, const MakeOptions& options, const std::string& folder) {
  ArtContext ctx;
  ctx.fontDir = FontFolder(options.fonts);
  ctx.verbose = options.verbose;
  // Asked only when a picture with words is to be painted, so a description that supplies all of
  // those as files works without DejaVu installed.
  if (NeedsFonts(d)) CheckFonts(ctx.fontDir);
  // Read before the font library is opened, so that a failure here leaves nothing to close.
  const std::string text = NeedsText(d) ? ReadTextFile(d.text) : std::string();
  const std::string problem = OpenFontLibrary(ctx.library);
  if (!problem.empty()) throw ToolError{problem};
  try {
    Invitation inv;
    if (NeedsText(d)) inv = ParseInvitation(text, d.text);
    for (int i = 0; i < kPackItemCount; ++i)
      if (d.items[i].empty()) PaintItem(ctx, kPaintedItems[i], d.words, NeedsText(d) ? &inv : nullptr, folder);
  } catch (const ArtError& error) {
    // The library is closed on this path too, and the painters' error becomes the ToolError that
    // the rest of the tool throws.
    CloseFontLibrary(ctx.library);
    throw ToolError{error.message};
  }
  CloseFontLibrary(ctx.library);
}

std::string ManifestText(const Description& d) {
  std::string text = "# The pack of " + fs::path(d.path).filename().string() +
                     ", as zebpack make painted it. Build with: zebpack build pack.manifest -o pelsark.\n";
  for (int i = 0; i < kPackItemCount; ++i) {
    const PaintedItem& item = kPaintedItems[i];
    const bool own = !d.items[i].empty();
    // The author's files get absolute paths because the manifest lies in another folder; painted
    // files lie beside it and keep their bare names.
    text += std::string(item.name) + " = " + (own ? fs::absolute(d.items[i]).string() : item.file) + "\n";
    // The author's on or off comes first. Otherwise "off" is written only for a painted item with
    // a width whose table entry has no dither; in other cases no line is written and the choice is
    // left to the build.
    const std::string dither = !d.dither[i].empty() ? d.dither[i] : (!own && item.width > 0 && !item.dither) ? "off" : "";
    if (!dither.empty()) text += std::string(item.name) + ".dither = " + dither + "\n";
  }
  if (!d.closingText.empty()) {
    text += "InvitationName = " + (d.invitationName.empty() ? d.words.name.text : d.invitationName) + "\n";
    text += "ClosingText = " + fs::absolute(d.closingText).string() + "\n";
  }
  return text;
}

// The author's module, read and seen to be an XM module before anything is made.
Bytes ReadModule(const std::string& module) {
  constexpr std::size_t kLimit = 64u << 20;
  const Bytes bytes = ReadWholeFile(module, kLimit + 1);
  if (bytes.size() > kLimit) throw ToolError{module + " is larger than 64 MiB"};
  static const char kXmId[] = "Extended Module: ";
  // sizeof counts the closing zero, so one is taken off to compare 17 characters. The size is
  // tested first, so that a shorter file is not read past its end.
  if (bytes.size() < sizeof kXmId - 1 || !std::equal(kXmId, kXmId + sizeof kXmId - 1, bytes.begin()))
    throw ToolError{module + " is not an XM module (it does not start with \"Extended Module: \")"};
  return bytes;
}

// The order matters: the module is checked before the slow work, the pictures exist before the
// manifest that names them is built, and the music is written only once BuildCommand has returned
// without throwing.
void MakeIn(const Description& d, const MakeOptions& options, const std::string& folder, const std::string& output) {
  const Bytes module = d.module.empty() ? Bytes() : ReadModule(d.module);
  PaintItems(d, options, folder);
  const std::string manifest = (fs::path(folder) / "pack.manifest").string();
  const std::string text = ManifestText(d);
  WriteFileAtomically(manifest, Bytes(text.begin(), text.end()));
  BuildCommand(manifest, output);
  // Beside the pack, under the name the show opens.
  if (!d.module.empty()) WriteFileAtomically((fs::path(output).parent_path() / kMusicFileName).string(), module);
}

}  // namespace

int MakeCommand(const std::string& descriptionPath, const std::string& outputPath, const MakeOptions& options) {
  const Description d = ReadDescription(descriptionPath);
  CheckComplete(d);
  // A folder named by the author is kept, with the pictures and manifest in it. One that already
  // exists is no error, so the error code is tested and not the return value.
  if (!options.keep.empty()) {
    std::error_code error;
    fs::create_directories(options.keep, error);
    if (error) throw ToolError{"cannot create " + options.keep + " (" + error.message() + ")"};
    MakeIn(d, options, options.keep, outputPath);
    return 0;
  }
  // Lives until MakeIn has returned, since the build reads the painted files from it.
  const ScratchFolder scratch;
  MakeIn(d, options, scratch.path.string(), outputPath);
  return 0;
}
