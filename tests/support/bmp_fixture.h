#pragma once
// Fixture writers for the data pack: 8-bit BMP items built byte by byte, minimal 3DS scene files
// and whole pack files with chosen items at their pack offsets.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "resources/pack.h"

// One palette entry as a BMP stores it.
struct BmpColour {
  uint8_t blue = 0, green = 0, red = 0, reserved = 0;
};

// A 256-entry palette of grey levels 0..255 (entry i = (i, i, i)).
std::vector<BmpColour> GreyPalette();

// The bytes of an 8-bit BMP item: a 54-byte header carrying `width` and `height` (signed, written
// as given, so damaged headers can be made), the palette (padded with black entries to 256, extra
// entries dropped), `indices` as given (one byte per pixel, bottom row first), then `trailing`.
// When `totalSize` is not 0 the result is cut or zero-filled to exactly that many bytes.
std::vector<uint8_t> MakeBmpItem(int32_t width, int32_t height, const std::vector<BmpColour>& palette,
                                 const std::vector<uint8_t>& indices,
                                 const std::vector<uint8_t>& trailing = {}, std::size_t totalSize = 0);

// A picture for pack item `itemIndex` (0-based into kPackItems): the item's width and height, the
// given palette and indices (zero-filled to width x height), exactly the item's size (BrowserText
// gets its 2 trailing bytes).
std::vector<uint8_t> MakePackPicture(int itemIndex, const std::vector<BmpColour>& palette,
                                     const std::vector<uint8_t>& indices);

// A 3DS chunk: 16-bit id, 32-bit length (6 + payload), the payload.
std::vector<uint8_t> Chunk3ds(uint16_t id, const std::vector<uint8_t>& payload);
// Little-endian field writers for chunk payloads.
void AppendU16(std::vector<uint8_t>& out, uint16_t value);
void AppendU32(std::vector<uint8_t>& out, uint32_t value);
void AppendFloat(std::vector<uint8_t>& out, float value);
void AppendName(std::vector<uint8_t>& out, const std::string& name);  // with its zero

// A minimal scene file: main chunk 4D4Dh holding one camera "Camera01" (position (0, -200, 0),
// target the origin, with one-key position tracks for the camera and its target) and no mesh.
// When `totalSize` is larger than the scene, the main chunk grows to `totalSize` with an unknown
// chunk (id FFFFh) that fills the rest, so a reader walking by length skips it. totalSize must
// be 0 or at least the scene's size + 6.
std::vector<uint8_t> MakeMinimal3ds(std::size_t totalSize = 0);

// A valid blank item for pack item `itemIndex`: a picture of palette entry 0 (black) everywhere
// with a grey palette, or a minimal scene file filling the item.
std::vector<uint8_t> BlankPackItem(int itemIndex);

struct PackFixtureItem {
  int index;                   // 0-based into kPackItems
  std::vector<uint8_t> bytes;  // written at the item's offset; may not run past the pack's end
};
// A whole pack image of kDataPackSize bytes: the given items at their offsets, every other item
// blank (BlankPackItem). Bytes of a given item shorter than its size leave zeros behind them.
std::vector<uint8_t> MakePackImage(const std::vector<PackFixtureItem>& items);

// Writes `bytes` to `path` (replacing it). Fails the current test on an I/O error.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Reads a whole file; empty with a test failure when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// Writes MakePackImage(items) as `directory`/"pelsark." and returns that path.
std::string WritePackFile(const std::string& directory, const std::vector<PackFixtureItem>& items);

// A fresh empty folder under the system's temporary folder (removed by the caller, e.g. with
// std::filesystem::remove_all).
std::string MakeTempDirectory(const std::string& prefix);
