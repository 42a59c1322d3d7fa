// zebpack build: the manifest, the eleven items made to their exact sizes (and the closing item
// when the manifest names one), the pack written whole.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "zebpack.h"

namespace {

constexpr uint16_t kMainChunk = 0x4D4D;
// Not a chunk id of the 3DS format, so every reader skips it by its length.
constexpr uint16_t kPaddingChunk = 0xFFFF;
constexpr std::size_t kChunkHeader = 6;

uint32_t MainChunkLength(const Bytes& bytes) {
  return static_cast<uint32_t>(bytes[2]) | static_cast<uint32_t>(bytes[3]) << 8 |
         static_cast<uint32_t>(bytes[4]) << 16 | static_cast<uint32_t>(bytes[5]) << 24;
}

struct ManifestEntry {
  std::string path;  // resolved against the manifest's folder; empty when not given
  std::optional<bool> dither;
};

// The closing item's two keys, each with the manifest line that gave it (empty when not given).
struct ClosingKeys {
  std::string name, nameWhere;
  std::string textPath, textWhere;
};

struct Manifest {
  ManifestEntry items[kPackItemCount];
  bool dither = true;
  ClosingKeys closing;
};

std::string Trim(const std::string& text) {
  std::size_t first = 0, last = text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  return text.substr(first, last - first);
}

// A comment starts with '#' at the start of a line or after white space.
std::string StripComment(const std::string& line) {
  for (std::size_t i = 0; i < line.size(); ++i)
    if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) return line.substr(0, i);
  return line;
}

int ItemIndex(const std::string& name) {
  for (int i = 0; i < kPackItemCount; ++i)
    if (name == kPackItems[i].name) return i;
  return -1;
}

std::optional<bool> ParseSwitch(const std::string& value) {
  if (value == "on" || value == "yes" || value == "true" || value == "1") return true;
  if (value == "off" || value == "no" || value == "false" || value == "0") return false;
  return std::nullopt;
}

// InvitationName takes the rest of its line as it is ('#' and all): a name is no file name.
bool ParseClosingKey(Manifest& manifest, const std::string& where, const std::string& rawLine,
                     const std::filesystem::path& folder) {
  const std::size_t equals = rawLine.find('=');
  if (equals == std::string::npos) return false;
  const std::string key = Trim(rawLine.substr(0, equals));
  ClosingKeys& keys = manifest.closing;
  if (key == "InvitationName") {
    if (!keys.nameWhere.empty()) throw ToolError{where + ": InvitationName is given twice"};
    keys.name = Trim(rawLine.substr(equals + 1));
    keys.nameWhere = where;
    return true;
  }
  if (key != "ClosingText") return false;
  if (!keys.textWhere.empty()) throw ToolError{where + ": ClosingText is given twice"};
  const std::string value = Trim(StripComment(rawLine.substr(equals + 1)));
  if (value.empty()) throw ToolError{where + ": ClosingText has no file"};
  keys.textPath = (folder / value).string();
  keys.textWhere = where;
  return true;
}

// Both keys or neither.
void CheckClosingKeys(const ClosingKeys& keys) {
  if (keys.nameWhere.empty() && !keys.textWhere.empty())
    throw ToolError{keys.textWhere + ": ClosingText needs InvitationName as well"};
  if (!keys.nameWhere.empty() && keys.textWhere.empty())
    throw ToolError{keys.nameWhere + ": InvitationName needs ClosingText as well"};
}

void ParseLine(Manifest& manifest, const std::string& where, const std::string& key, const std::string& value,
               const std::filesystem::path& folder) {
  std::size_t dot = key.find('.');
  std::string name = key.substr(0, dot);
  if (dot != std::string::npos || key == "dither") {
    std::string option = dot == std::string::npos ? key : key.substr(dot + 1);
    if (option != "dither") throw ToolError{where + ": unknown option '" + option + "'"};
    std::optional<bool> on = ParseSwitch(value);
    if (!on) throw ToolError{where + ": dither must be on or off, not '" + value + "'"};
    if (dot == std::string::npos) {
      manifest.dither = *on;
      return;
    }
    int index = ItemIndex(name);
    if (index < 0) throw ToolError{where + ": unknown item '" + name + "'"};
    manifest.items[index].dither = on;
    return;
  }
  int index = ItemIndex(name);
  if (index < 0) throw ToolError{where + ": unknown item '" + name + "'"};
  if (!manifest.items[index].path.empty()) throw ToolError{where + ": " + name + " is given twice"};
  if (value.empty()) throw ToolError{where + ": " + name + " has no file"};
  manifest.items[index].path = (folder / value).string();
}

Manifest ReadManifest(const std::string& path) {
  constexpr std::size_t kLimit = 1 << 20;
  Bytes bytes = ReadWholeFile(path, kLimit + 1);
  if (bytes.size() > kLimit) throw ToolError{path + ": larger than a manifest can be (1 MiB)"};
  std::string text(bytes.begin(), bytes.end());
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  Manifest manifest;
  std::size_t start = 0;
  for (int number = 1; start < text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string raw = text.substr(start, end - start);
    std::string line = Trim(StripComment(raw));
    start = end + 1;
    if (line.empty()) continue;
    std::string where = path + ":" + std::to_string(number);
    if (ParseClosingKey(manifest, where, raw, folder)) continue;
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) throw ToolError{where + ": expected 'Name = file'"};
    ParseLine(manifest, where, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), folder);
  }
  for (int i = 0; i < kPackItemCount; ++i)
    if (manifest.items[i].path.empty()) throw ToolError{path + ": item " + kPackItems[i].name + " is missing"};
  CheckClosingKeys(manifest.closing);
  return manifest;
}

std::string Dimensions(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

// A picture item from an 8-bit BMP, taken byte for byte once it is seen to fit its item.
Bytes PictureFromBmp(const PackItemInfo& info, const std::string& path) {
  std::size_t size = static_cast<std::size_t>(info.item.size);
  Bytes bytes = ReadWholeFile(path, size + 1);
  std::string item = info.name;
  if (bytes.size() > size)
    throw ToolError{item + ": " + path + " is larger than the item's " + std::to_string(size) + " bytes"};
  if (bytes.size() < size)
    throw ToolError{item + ": " + path + " has " + std::to_string(bytes.size()) + " bytes, the item has " +
                    std::to_string(size)};
  DecodedPicture picture = DecodePackPicture(bytes.data(), bytes.size(), true, nullptr);
  if (!picture.error.empty()) throw ToolError{item + ": " + path + ": " + picture.error};
  if (picture.width != info.width || picture.height != info.height)
    throw ToolError{item + ": " + path + " is " + Dimensions(picture.width, picture.height) +
                    ", the item needs " + Dimensions(info.width, info.height)};
  return bytes;
}

Bytes PictureFromPng(const PackItemInfo& info, const std::string& path, bool dither) {
  RgbaImage image = ReadPng(path);
  if (image.width != info.width || image.height != info.height)
    throw ToolError{std::string(info.name) + ": " + path + " is " + Dimensions(image.width, image.height) +
                    ", the item needs " + Dimensions(info.width, info.height)};
  return EncodeBmpItem(Quantize(image, dither), static_cast<std::size_t>(info.item.size));
}

Bytes PictureItem(const PackItemInfo& info, const ManifestEntry& entry, bool dither) {
  Bytes start = ReadFileStart(entry.path, 8);
  static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (start.size() >= 8 && std::memcmp(start.data(), kPngSignature, 8) == 0)
    return PictureFromPng(info, entry.path, dither);
  if (start.size() >= 2 && start[0] == 'B' && start[1] == 'M') return PictureFromBmp(info, entry.path);
  throw ToolError{std::string(info.name) + ": " + entry.path + " is neither a PNG nor a BMP file"};
}

Bytes SceneItem(const PackItemInfo& info, const ManifestEntry& entry) {
  std::size_t size = static_cast<std::size_t>(info.item.size);
  // One byte more than the item can hold tells a file that is too long.
  Bytes bytes = ReadWholeFile(entry.path, size + 1);
  if (bytes.size() > size)
    throw ToolError{std::string(info.name) + ": " + entry.path + " is larger than the item's " +
                    std::to_string(size) + " bytes"};
  std::string problem = CheckSceneFile(bytes);
  if (!problem.empty()) throw ToolError{std::string(info.name) + ": " + entry.path + ": " + problem};
  return PadSceneFile(bytes, size);
}

}  // namespace

std::string CheckSceneFile(const Bytes& bytes) {
  if (bytes.size() < kChunkHeader) return "too short for a 3DS chunk header";
  if ((bytes[0] | bytes[1] << 8) != kMainChunk) return "does not start with the 3DS main chunk 4D4Dh";
  uint32_t length = MainChunkLength(bytes);
  if (length < kChunkHeader || length > bytes.size())
    return "main chunk length " + std::to_string(length) + " does not fit the file's " +
           std::to_string(bytes.size()) + " bytes";
  return {};
}

// The scene is the main chunk (bytes after it are not part of it). The item's spare bytes:
//  - 6 or more: the main chunk grows to the item's size and ends with one padding chunk (an id no
//    reader knows, its length the spare bytes), so a reader walking by length skips it, whether it
//    honours the main chunk's length or walks on to the end of the item;
//  - 1 to 5, too few for a chunk header: zero bytes behind the main chunk. A reader bounded by the
//    main chunk never reaches them; the show's reader, which walks to the item's end, stops once
//    no more than 6 bytes remain, so it never reads them as a header either.
Bytes PadSceneFile(const Bytes& bytes, std::size_t itemSize) {
  uint32_t length = MainChunkLength(bytes);
  Bytes item(bytes.begin(), bytes.begin() + length);
  std::size_t spare = itemSize - length;
  if (spare >= kChunkHeader) {
    for (std::size_t i = 0; i < 4; ++i) item[2 + i] = static_cast<uint8_t>(itemSize >> (8 * i));
    item.push_back(static_cast<uint8_t>(kPaddingChunk & 0xFF));
    item.push_back(static_cast<uint8_t>(kPaddingChunk >> 8));
    for (std::size_t i = 0; i < 4; ++i) item.push_back(static_cast<uint8_t>(spare >> (8 * i)));
  }
  item.resize(itemSize, 0);
  return item;
}

int BuildCommand(const std::string& manifestPath, const std::string& outputPath) {
  Manifest manifest = ReadManifest(manifestPath);
  Bytes pack;
  pack.reserve(static_cast<std::size_t>(kDataPackSize));
  for (int i = 0; i < kPackItemCount; ++i) {
    const PackItemInfo& info = kPackItems[i];
    const ManifestEntry& entry = manifest.items[i];
    Bytes item = info.kind == PackItemKind::Scene
                     ? SceneItem(info, entry)
                     : PictureItem(info, entry, entry.dither.value_or(manifest.dither));
    if (pack.size() != static_cast<std::size_t>(info.item.offset) || item.size() != static_cast<std::size_t>(info.item.size))
      throw ToolError{std::string(info.name) + ": made " + std::to_string(item.size()) + " bytes at " +
                      std::to_string(pack.size()) + ", the item table says " + std::to_string(info.item.size) +
                      " at " + std::to_string(info.item.offset)};
    pack.insert(pack.end(), item.begin(), item.end());
  }
  const ClosingKeys& closing = manifest.closing;
  if (!closing.nameWhere.empty()) {
    const Bytes item = EncodeClosingItem(ReadClosingWords(closing.name, closing.nameWhere, closing.textPath));
    pack.insert(pack.end(), item.begin(), item.end());
  }
  WriteFileAtomically(outputPath, pack);
  return 0;
}
