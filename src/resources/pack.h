#pragma once
// The data pack "pelsark.": eleven items at fixed offsets, 8-bit BMP pictures and 3DS scenes,
// back to back, with no directory of its own. The scenes' set-ups hold the items below. After
// them a pack may carry one more item, the closing item (below): the invitation's name and its
// closing text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// ---- The closing item ----------------------------------------------------------------------
// Optional, at kDataPackSize, to the end of the pack (a pack of exactly kDataPackSize bytes has
// none, and the show prints its own closing text and keeps its own title). Little-endian:
//   offset  size  what
//        0     8  the tag "ZEBCLOSE"
//        8     2  N, the name's length: 1 to 80 bytes
//       10     2  T, the text's length: 2 to 25 x 81 bytes
//       12     N  the invitation's name (the window's title), code page 437
//   12 + N     T  the closing text, code page 437: lines each ended by 0Ah, at most 25 lines of
//                 at most 80 columns; the first line (the heading) not empty
// and nothing after it: 12 + N + T is the rest of the pack. Every byte of the name and of the
// lines is printable in code page 437 (20h to 7Eh, 80h to FFh). The show prints the heading,
// an underline of C4h as long as the heading, a blank line, then the lines after the heading.
inline constexpr char kClosingItemTag[8] = {'Z', 'E', 'B', 'C', 'L', 'O', 'S', 'E'};
inline constexpr std::size_t kClosingItemHeader = 12;
inline constexpr std::size_t kClosingNameMaxLength = 80;
inline constexpr std::size_t kClosingTextMaxLines = 25;
inline constexpr std::size_t kClosingTextMaxColumns = 80;
inline constexpr std::size_t kClosingItemMaxSize =
    kClosingItemHeader + kClosingNameMaxLength + kClosingTextMaxLines * (kClosingTextMaxColumns + 1);

// The item's words, code page 437: the name, and the text's lines without their line ends
// (lines[0] is the heading).
struct ClosingWords {
  std::string name;
  std::vector<std::string> lines;
};

// Empty when the words fit the item, else what is wrong: the name (1 to 80 printable characters,
// neither first nor last a space), the lines (1 to 25 of at most 80 printable characters, the
// first not empty), or both (the name first).
std::string CheckClosingName(const std::string& name);
std::string CheckClosingLines(const std::vector<std::string>& lines);
std::string CheckClosingWords(const ClosingWords& words);
// The item's bytes for words that CheckClosingWords takes.
std::vector<uint8_t> EncodeClosingItem(const ClosingWords& words);
// The bytes after the eleven items decoded without trusting them.
struct DecodedClosing {
  ClosingWords words;
  // Set when the bytes cannot be the closing item; names what is wrong.
  std::string error;
};
DecodedClosing DecodeClosingItem(const uint8_t* item, std::size_t size);
// Whether the bytes after the eleven items begin with the closing item's tag. Bytes that do not
// are no closing item, and the show ignores them as it always has (a pack with bytes of its own
// appended plays as before); only a tagged item is checked, and a damaged one is fatal.
bool StartsWithClosingTag(const uint8_t* bytes, std::size_t size);

// The show's reader, once at start-up: true with the pack's words in `out` when the pack carries
// the closing item, false when it has none (it ends after its eleven items, or is shorter or
// missing: the pictures' loaders say so). A damaged item ends the show through its fatal path.
bool LoadClosingWords(ClosingWords* out);
