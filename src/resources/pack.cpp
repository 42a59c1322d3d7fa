// The show's loaders: one picture item read whole, checked, and translated to Rgb555; the
// closing item's words.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "resources/pack.h"
#include "show/show.h"

namespace {

constexpr int32_t kPictureHeaderAndPalette = 1078;
constexpr int32_t kTextureSide = 256;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using PackFile = std::unique_ptr<FILE, FileCloser>;
using ItemBytes = std::unique_ptr<uint8_t[]>;

// The fatal path for an item that cannot be the picture it is addressed as. FatalError may
// unwind (the virtual host ends by throwing), so everything held here is owned by RAII.
[[noreturn]] void DamagedItem(int32_t offset, const std::string& why) {
  std::string message = std::string(kDataPackName) + ": damaged picture at offset " +
                        std::to_string(offset) + " (" + why + ")\n";
  FatalError(message.c_str());
}

[[noreturn]] void OutOfMemory(int32_t offset, std::size_t bytes) {
  std::string message = std::string(kDataPackName) + ": no memory for the picture at offset " +
                        std::to_string(offset) + " (" + std::to_string(bytes) + " bytes)\n";
  FatalError(message.c_str());
}

[[noreturn]] void DamagedClosingItem(const std::string& why) {
  std::string message = std::string(kDataPackName) + ": damaged closing item at offset " +
                        std::to_string(kDataPackSize) + " (" + why + ")\n";
  FatalError(message.c_str());
}

PackFile OpenPack() {
  PackFile file(std::fopen(ShowFilePath(kDataPackName).c_str(), "rb"));
  if (!file) {
    char message[64];
    std::snprintf(message, sizeof message, "fichier %s non trouve", kDataPackName);
    FatalError(message);
  }
  return file;
}

// The pack's length in bytes, or -1 when it cannot be told.
long long PackLength(FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  return std::ftell(file);
}

// Opens the pack, checks that the item lies inside it, and reads the item whole.
ItemBytes ReadPictureItem(int32_t offset, int32_t size) {
  PackFile file = OpenPack();
  long long length = PackLength(file.get());
  if (length < 0) DamagedItem(offset, "the pack's length cannot be told");
  if (size < kPictureHeaderAndPalette)
    DamagedItem(offset, "an item of " + std::to_string(size) +
                            " bytes cannot hold the 1078 bytes of header and palette");
  if (offset < 0 || static_cast<long long>(offset) + size > length)
    DamagedItem(offset, "an item of " + std::to_string(size) + " bytes does not lie inside the " +
                            std::to_string(length) + "-byte pack");
  std::size_t bytes = static_cast<std::size_t>(size);
  ItemBytes item(new (std::nothrow) uint8_t[bytes]);
  if (!item) OutOfMemory(offset, bytes);
  if (std::fseek(file.get(), offset, SEEK_SET) != 0) DamagedItem(offset, "cannot seek to it");
  std::size_t got = std::fread(item.get(), 1, bytes, file.get());
  if (got != bytes)
    DamagedItem(offset, "only " + std::to_string(got) + " of " + std::to_string(bytes) + " bytes read");
  return item;
}

DecodedPicture CheckPicture(const ItemBytes& item, int32_t offset, int32_t size) {
  DecodedPicture picture = DecodePackPicture(item.get(), static_cast<std::size_t>(size), false, nullptr);
  if (!picture.error.empty()) DamagedItem(offset, picture.error);
  return picture;
}

}  // namespace

// The array comes from std::malloc; the show keeps every picture to the end, tests std::free it.
Rgb555* LoadPackImage(int32_t offset, int32_t size) {
  ItemBytes item = ReadPictureItem(offset, size);
  DecodedPicture picture = CheckPicture(item, offset, size);
  std::size_t bytes = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) *
                      sizeof(Rgb555);
  auto* result = static_cast<Rgb555*>(std::malloc(bytes));
  if (!result) OutOfMemory(offset, bytes);
  DecodePackPicture(item.get(), static_cast<std::size_t>(size), true, result);
  return result;
}

void LoadPackImageInto(int32_t offset, int32_t size, Rgb555* destination) {
  ItemBytes item = ReadPictureItem(offset, size);
  DecodedPicture picture = CheckPicture(item, offset, size);
  // The destination is a TexturePage: anything but 256 x 256 would run past it or leave it torn.
  if (picture.width != kTextureSide || picture.height != kTextureSide)
    DamagedItem(offset, "a texture must be 256 x 256, this picture is " + std::to_string(picture.width) +
                            " x " + std::to_string(picture.height));
  DecodePackPicture(item.get(), static_cast<std::size_t>(size), false, destination);
}

// A pack that cannot be opened has no closing item here: the pictures' loaders, which run
// first, end the show with the missing pack's message.
bool LoadClosingWords(ClosingWords* out) {
  PackFile file(std::fopen(ShowFilePath(kDataPackName).c_str(), "rb"));
  if (!file) return false;
  const long long length = PackLength(file.get());
  if (length < 0) DamagedClosingItem("the pack's length cannot be told");
  if (length <= kDataPackSize) return false;
  const long long size = length - kDataPackSize;
  // One read of what follows the items (at most a whole item): untagged bytes are no item.
  uint8_t item[kClosingItemMaxSize];
  const std::size_t wanted = size < static_cast<long long>(kClosingItemMaxSize) ? static_cast<std::size_t>(size)
                                                                                 : kClosingItemMaxSize;
  if (std::fseek(file.get(), kDataPackSize, SEEK_SET) != 0) DamagedClosingItem("cannot seek to it");
  const std::size_t got = std::fread(item, 1, wanted, file.get());
  if (!StartsWithClosingTag(item, got)) return false;
  if (size > static_cast<long long>(kClosingItemMaxSize))
    DamagedClosingItem(std::to_string(size) + " bytes follow the eleven items, the closing item has at most " +
                       std::to_string(kClosingItemMaxSize));
  const auto bytes = static_cast<std::size_t>(size);
  if (got != bytes)
    DamagedClosingItem("only " + std::to_string(got) + " of " + std::to_string(bytes) + " bytes read");
  DecodedClosing decoded = DecodeClosingItem(item, bytes);
  if (!decoded.error.empty()) DamagedClosingItem(decoded.error);
  *out = std::move(decoded.words);
  return true;
}
