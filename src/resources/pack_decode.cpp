// The pack's item table and the picture decoder. Kept apart from the loaders so that the pack
// tool and the fuzzer can use the decoder without the show's fatal path.
#include <cstdio>

#include "resources/pack.h"

// The items lie back to back and fill the pack exactly.
static_assert(kBrowserBackground.offset == kRingCaption.offset + kRingCaption.size);
static_assert(kClosingTexture.offset == kBrowserBackground.offset + kBrowserBackground.size);
static_assert(kClosingSceneFile.offset == kClosingTexture.offset + kClosingTexture.size);
static_assert(kClosingOverlay.offset == kClosingSceneFile.offset + kClosingSceneFile.size);
static_assert(kRingTexture.offset == kClosingOverlay.offset + kClosingOverlay.size);
static_assert(kRingSceneFile.offset == kRingTexture.offset + kRingTexture.size);
static_assert(kBrowserPanel.offset == kRingSceneFile.offset + kRingSceneFile.size);
static_assert(kBrowserText.offset == kBrowserPanel.offset + kBrowserPanel.size);
static_assert(kTitleBackground.offset == kBrowserText.offset + kBrowserText.size);
static_assert(kTitleSheet.offset == kTitleBackground.offset + kTitleBackground.size);
static_assert(kTitleSheet.offset + kTitleSheet.size == kDataPackSize);

const PackItemInfo kPackItems[kPackItemCount] = {
    {"RingCaption", kRingCaption, PackItemKind::Picture, 132, 100},
    {"BrowserBackground", kBrowserBackground, PackItemKind::Picture, 320, 200},
    {"ClosingTexture", kClosingTexture, PackItemKind::Texture, 256, 256},
    {"ClosingSceneFile", kClosingSceneFile, PackItemKind::Scene, 0, 0},
    {"ClosingOverlay", kClosingOverlay, PackItemKind::Picture, 320, 200},
    {"RingTexture", kRingTexture, PackItemKind::Texture, 256, 256},
    {"RingSceneFile", kRingSceneFile, PackItemKind::Scene, 0, 0},
    {"BrowserPanel", kBrowserPanel, PackItemKind::Picture, 180, 200},
    {"BrowserText", kBrowserText, PackItemKind::Picture, 200, 2720},
    {"TitleBackground", kTitleBackground, PackItemKind::Picture, 320, 200},
    {"TitleSheet", kTitleSheet, PackItemKind::Picture, 320, 200},
};

namespace {

// Header (54 bytes) and palette (256 x 4 bytes) come before the first pixel byte.
constexpr std::size_t kPaletteStart = 54;
constexpr std::size_t kPixelStart = 1078;

int32_t ReadInt32(const uint8_t* p) {
  uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  return static_cast<int32_t>(v);  // two's complement, as the file stores it
}

std::string Format(const char* format, long long a, long long b = 0, long long c = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// The header's complaint, or empty when width, height and size agree.
std::string CheckHeader(std::size_t size, int32_t width, int32_t height) {
  if (width <= 0) return Format("width %lld is not positive", width);
  if (width % 4 != 0) return Format("width %lld is not a multiple of 4", width);
  if (height <= 0) return Format("height %lld is not positive", height);
  // Both factors are below 2^31, so the product fits 64 bits with room to spare.
  uint64_t needed = kPixelStart + static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (needed > size)
    return Format("1078 + %lld x %lld pixel bytes run past the item's %lld bytes", width, height,
                  static_cast<long long>(size));
  return {};
}

}  // namespace

DecodedPicture DecodePackPicture(const uint8_t* item, std::size_t size, bool topDown, Rgb555* out) {
  DecodedPicture picture;
  if (item == nullptr || size < kPixelStart) {
    picture.error = Format("item of %lld bytes is shorter than the 1078 bytes of header and palette",
                           static_cast<long long>(item ? size : 0));
    return picture;
  }
  int32_t width = ReadInt32(item + 18), height = ReadInt32(item + 22);
  picture.error = CheckHeader(size, width, height);
  if (!picture.error.empty()) return picture;
  picture.width = width;
  picture.height = height;
  if (out == nullptr) return picture;

  // The whole palette first: each pixel byte then indexes the table. Entries are blue, green,
  // red, reserved; each channel keeps its top 5 bits.
  Rgb555 colours[256];
  for (std::size_t i = 0; i < 256; ++i) {
    const uint8_t* entry = item + kPaletteStart + 4 * i;
    colours[i] = MakeRgb555(entry[2] >> 3, entry[1] >> 3, entry[0] >> 3);
  }
  std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  const uint8_t* pixels = item + kPixelStart;
  // Row i of the file (bottom row first) lands in row h-1-i for top-down order, else in row i.
  for (std::size_t i = 0; i < h; ++i) {
    const uint8_t* source = pixels + i * w;
    Rgb555* target = out + (topDown ? h - 1 - i : i) * w;
    for (std::size_t x = 0; x < w; ++x) target[x] = colours[source[x]];
  }
  return picture;
}
