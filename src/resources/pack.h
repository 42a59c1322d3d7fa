#pragma once
// The data pack "pelsark.": eleven items at fixed offsets, 8-bit BMP pictures and 3DS scenes,
// back to back, with no directory of its own. The scenes' set-ups hold the items below.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/showfiles.h"
#include "show/pixel.h"

struct PackItem {
  int32_t offset;
  int32_t size;
};

inline constexpr const char* kDataPackName = kPackFileName;
inline constexpr int kPackItemCount = 11;
inline constexpr int32_t kDataPackSize = 1043527;

enum class PackItemKind { Picture, Texture, Scene };
struct PackItemInfo {
  const char* name;
  PackItem item;
  PackItemKind kind;
  int32_t width, height;  // pictures and textures; 0 for scenes
};
// In pack order: RingCaption, BrowserBackground, ClosingTexture, ClosingSceneFile, ClosingOverlay,
// RingTexture, RingSceneFile, BrowserPanel, BrowserText, TitleBackground, TitleSheet.
extern const PackItemInfo kPackItems[kPackItemCount];

inline constexpr PackItem kRingCaption{0, 14278};
inline constexpr PackItem kBrowserBackground{14278, 65078};
inline constexpr PackItem kClosingTexture{79356, 66614};
inline constexpr PackItem kClosingSceneFile{145970, 40552};
inline constexpr PackItem kClosingOverlay{186522, 65078};
inline constexpr PackItem kRingTexture{251600, 66614};
inline constexpr PackItem kRingSceneFile{318214, 12999};
inline constexpr PackItem kBrowserPanel{331213, 37078};
inline constexpr PackItem kBrowserText{368291, 545080};
inline constexpr PackItem kTitleBackground{913371, 65078};
inline constexpr PackItem kTitleSheet{978449, 65078};

// A picture item decoded without trusting it: the item's bytes as read from the pack.
struct DecodedPicture {
  int32_t width = 0, height = 0;
  // Set when the item cannot be a picture; names what is wrong.
  std::string error;
};
// Check a picture item held in memory (header, width a positive multiple of 4, positive height,
// 1078 + width x height within `size`) and, when it is sound and `out` is not null, translate
// its pixels into `out` (width x height Rgb555): rows top first when `topDown`, else in file
// order (bottom row first).
DecodedPicture DecodePackPicture(const uint8_t* item, std::size_t size, bool topDown, Rgb555* out);

// The show's loaders. They open the pack for each load and end the show through its fatal path
// on a missing pack ("fichier pelsark. non trouve") or a damaged item.
Rgb555* LoadPackImage(int32_t offset, int32_t size);
void LoadPackImageInto(int32_t offset, int32_t size, Rgb555* destination);
