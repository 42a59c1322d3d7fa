// zebpack list, extract and decode: the pack seen as the show's loaders see it.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "zebpack.h"

namespace {

// Reads a pack, cuts it at the offsets of the item table and either reports on each item or writes
// it out as a file. Pictures go through the same decoder for checking and for conversion to PNG,
// while scenes are handled as raw bytes. Listing and extracting work through all the items before
// they report a short pack or bad items, so one bad item does not hide the rest. Decoding a single
// BMP shares the conversion but needs no pack.
const char* KindName(PackItemKind kind) {
  switch (kind) {
    case PackItemKind::Picture: return "picture";
    case PackItemKind::Texture: return "texture";
    case PackItemKind::Scene: return "3ds";
  }
  return "?";
}

// One item's bytes within the pack, as many as the file holds.
Bytes ItemBytes(const Bytes& pack, const PackItem& item) {
  // A short pack gives a short or empty result instead of an error: an item at 100 of size 50 in a
  // 120-byte pack yields 20 bytes. InspectItem recognises truncation by that length.
  std::size_t begin = static_cast<std::size_t>(item.offset);
  if (begin >= pack.size()) return {};
  std::size_t end = std::min(pack.size(), begin + static_cast<std::size_t>(item.size));
  return Bytes(pack.begin() + static_cast<std::ptrdiff_t>(begin), pack.begin() + static_cast<std::ptrdiff_t>(end));
}

// The dash stays for scenes and for pictures that could not be decoded.
struct ItemReport {
  std::string dimensions = "-";
  std::string problem;  // empty when the item is fit for the show
};

ItemReport InspectItem(const PackItemInfo& info, const Bytes& bytes) {
  ItemReport report;
  if (bytes.size() != static_cast<std::size_t>(info.item.size)) {
    report.problem = "runs past the end of the file";
    return report;
  }
  if (info.kind == PackItemKind::Scene) {
    if (bytes.size() < 2 || (bytes[0] | bytes[1] << 8) != 0x4D4D) report.problem = "does not start with chunk 4D4Dh";
    return report;
  }
  DecodedPicture picture = DecodePackPicture(bytes.data(), bytes.size(), true, nullptr);
  if (!picture.error.empty()) {
    report.problem = picture.error;
    return report;
  }
  // Set before the comparison, so a picture of the wrong size is listed with the size it has.
  report.dimensions = std::to_string(picture.width) + "x" + std::to_string(picture.height);
  if (picture.width != info.width || picture.height != info.height)
    report.problem = "the show needs " + std::to_string(info.width) + "x" + std::to_string(info.height);
  return report;
}

// A sound picture item decoded top row first, as LoadPackImage returns it, written as RGB.
void WritePicturePng(const std::string& path, const Bytes& bytes) {
  // The first call, without a destination, supplies the error and the dimensions needed to size
  // `pixels`; the second fills it from the same bytes.
  DecodedPicture picture = DecodePackPicture(bytes.data(), bytes.size(), true, nullptr);
  if (!picture.error.empty()) throw ToolError{picture.error};
  std::vector<Rgb555> pixels(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  DecodePackPicture(bytes.data(), bytes.size(), true, pixels.data());
  WritePngRgb(path, picture.width, picture.height, Rgb555ToRgb888(pixels));
}

// A pack far longer than its items is not read whole: one byte past the longest closing item
// tells that more follow.
constexpr std::size_t kPackReadLimit = static_cast<std::size_t>(kDataPackSize) + kClosingItemMaxSize + 1;

Bytes ReadPack(const std::string& path) { return ReadWholeFile(path, kPackReadLimit); }

// The pack's length: as read, or the file's own when it was read only in part.
std::size_t PackLength(const std::string& path, const Bytes& pack) {
  if (pack.size() < kPackReadLimit) return pack.size();
  std::error_code error;
  const std::uintmax_t length = std::filesystem::file_size(path, error);
  return error ? pack.size() : static_cast<std::size_t>(length);
}

}  // namespace

int ListCommand(const std::string& packPath) {
  Bytes pack = ReadPack(packPath);
  int bad = 0;
  for (int i = 0; i < kPackItemCount; ++i) {
    const PackItemInfo& info = kPackItems[i];
    ItemReport report = InspectItem(info, ItemBytes(pack, info.item));
    std::printf("%02d %-17s %7d %7d %-7s %-8s %s\n", i + 1, info.name, info.item.offset, info.item.size,
                KindName(info.kind), report.dimensions.c_str(),
                report.problem.empty() ? "ok" : ("NOT VALID: " + report.problem).c_str());
    if (!report.problem.empty()) ++bad;
  }
  std::fflush(stdout);
  if (pack.size() < static_cast<std::size_t>(kDataPackSize))
    throw ToolError{packPath + " has " + std::to_string(pack.size()) + " bytes, the pack needs " +
                    std::to_string(kDataPackSize)};
  const std::string closing = ListClosingItem(pack, PackLength(packPath, pack));
  std::fflush(stdout);
  if (bad) throw ToolError{packPath + ": " + std::to_string(bad) + " of 11 items are not valid for the show"};
  if (!closing.empty()) throw ToolError{packPath + ": " + closing};
  return 0;
}

int ExtractCommand(const std::string& packPath, const std::string& directory) {
  Bytes pack = ReadPack(packPath);
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) throw ToolError{"cannot create " + directory + " (" + error.message() + ")"};
  std::string failures;
  for (int i = 0; i < kPackItemCount; ++i) {
    const PackItemInfo& info = kPackItems[i];
    Bytes bytes = ItemBytes(pack, info.item);
    bool scene = info.kind == PackItemKind::Scene;
    WriteFileAtomically(directory + "/" + ExtractedItemFile(i, scene ? ".3ds" : ".bmp"), bytes);
    if (scene) continue;
    try {
      WritePicturePng(directory + "/" + ExtractedItemFile(i, ".png"), bytes);
    } catch (const ToolError& failure) {
      failures += (failures.empty() ? "" : "; ") + std::string(info.name) + ": " + failure.message;
    }
  }
  if (pack.size() < static_cast<std::size_t>(kDataPackSize))
    throw ToolError{packPath + " has " + std::to_string(pack.size()) + " bytes, the pack needs " +
                    std::to_string(kDataPackSize)};
  // The closing item's text beside the others, and its keys in both manifests (and on the
  // terminal, for a manifest of one's own).
  const std::vector<std::string> closing = ExtractClosingItem(pack, directory);
  WriteExtractedManifests(directory, closing);
  if (!failures.empty()) throw ToolError{"pictures not decoded: " + failures};
  for (const std::string& line : closing) std::printf("%s\n", line.c_str());
  return 0;
}

int DecodeCommand(const std::string& bmpPath, const std::string& pngPath) {
  // The largest item is 545080 bytes; a picture file far beyond that is no pack item.
  constexpr std::size_t kLimit = 64u << 20;
  // One byte beyond the limit is enough to tell a file that is too long from one of exactly 64
  // MiB.
  Bytes bytes = ReadWholeFile(bmpPath, kLimit + 1);
  if (bytes.size() > kLimit) throw ToolError{bmpPath + " is larger than 64 MiB"};
  try {
    WritePicturePng(pngPath, bytes);
  } catch (const ToolError& failure) {
    // Decoder messages do not get a file name in WritePicturePng, so the input path is added here.
    throw ToolError{bmpPath + ": " + failure.message};
  }
  return 0;
}
