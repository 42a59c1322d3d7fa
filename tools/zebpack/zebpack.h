#pragma once
// zebpack: builds the data pack from pictures and scene files, lists it, takes it apart.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "resources/pack.h"

// A failure that ends the command: one line to stderr, status 1.
struct ToolError {
  std::string message;
};

using Bytes = std::vector<uint8_t>;

// Whole-file reading and writing. ReadWholeFile refuses files longer than `limit` bytes.
Bytes ReadWholeFile(const std::string& path, std::size_t limit);
// The first `count` bytes of a file (fewer when it is shorter).
Bytes ReadFileStart(const std::string& path, std::size_t count);
// Writes `bytes` to `path` through a temporary file in the same folder renamed into place, so a
// failure leaves no file behind.
void WriteFileAtomically(const std::string& path, const Bytes& bytes);

// An image as 8-bit RGBA, rows top first.
struct RgbaImage {
  int width = 0, height = 0;
  Bytes rgba;
};
// Reads a PNG of any colour type: palette, grey, 16-bit and transparency all become RGBA8.
RgbaImage ReadPng(const std::string& path);
// Writes 8-bit RGB rows, top first.
void WritePngRgb(const std::string& path, int width, int height, const Bytes& rgb);

// An 8-bit picture: 256 palette entries (red, green, blue) and one index per pixel, top row first.
struct IndexedImage {
  int width = 0, height = 0;
  std::array<std::array<uint8_t, 3>, 256> palette{};
  Bytes indices;
};
// Reduces to at most 256 colours with fixed settings (same input, same output); transparent
// pixels are laid over black first, since black is what the show adds nothing with.
IndexedImage Quantize(const RgbaImage& image, bool dither);
// The BMP item's bytes: 54-byte header, palette, indices bottom row first, zero bytes up to
// `itemSize` (which must hold them).
Bytes EncodeBmpItem(const IndexedImage& image, std::size_t itemSize);

// 8-bit RGB, top row first, of an Rgb555 picture: each 5-bit channel c widened to (c << 3) | (c >> 2).
Bytes Rgb555ToRgb888(const std::vector<Rgb555>& pixels);

// The commands; each returns the exit status or throws ToolError.
int BuildCommand(const std::string& manifestPath, const std::string& outputPath);
struct MakeOptions {
  std::string fonts;  // the DejaVu fonts' folder; empty: ZEB_FONTS, else the system's
  std::string keep;   // where the painted files and the manifest stay; empty: a scratch folder
  bool verbose = false;
};
// The pack of an invitation's description file: its words painted, its own files taken.
int MakeCommand(const std::string& descriptionPath, const std::string& outputPath, const MakeOptions& options);
int ListCommand(const std::string& packPath);
int ExtractCommand(const std::string& packPath, const std::string& directory);
int DecodeCommand(const std::string& bmpPath, const std::string& pngPath);
// The scene the show's reader makes of the .3ds file `path` (or of item `item`, 1 to 11, of the
// pack `path` when `item` > 0), as JSON with the matrices at `frames`.
int SceneCommand(const std::string& path, int item, const std::vector<int32_t>& frames);
// When the show's timeline changes with the module `modulePath`, played in virtual time; 0 when
// every loop of the opening ends, 3 when one waits for a position the module never reaches, 1
// (the sound system's line) when the file is no module the show can play.
int MusicCommand(const std::string& modulePath);

// The pack's closing item (zebpack_closing.cpp). The manifest's InvitationName (its text, UTF-8;
// `nameWhere` names its line) and ClosingText (a UTF-8 file) as the item's words, code page 437,
// checked as the show checks them; a character outside the code page is refused.
ClosingWords ReadClosingWords(const std::string& name, const std::string& nameWhere, const std::string& textPath);
// `pack` as read (at most kDataPackSize + kClosingItemMaxSize + 1 bytes of its `packLength`):
// prints the closing item's line, name and text when the pack has one; returns the show's
// complaint when it is damaged, else empty.
std::string ListClosingItem(const Bytes& pack, std::size_t packLength);
// Writes the closing item's text into `directory` as a UTF-8 file and returns the manifest's two
// lines that name it ("InvitationName = ...", "ClosingText = FILE"); none when the pack has no
// closing item. Throws on a damaged one.
std::vector<std::string> ExtractClosingItem(const Bytes& pack, const std::string& directory);

// The name extract gives item `index` (0 to 10): "NN-Name" and the extension.
std::string ExtractedItemFile(int index, const char* extension);
// Beside the items extract wrote into `directory`: pack.manifest, from which zebpack build makes
// the same pack byte for byte, and pack.invitation, a description naming the same files, for an
// author to start from.
void WriteExtractedManifests(const std::string& directory, const std::vector<std::string>& closingLines);

// The 3DS check and padding shared by build and list: empty when `bytes` starts with a main
// chunk 4D4Dh whose length lies within the bytes, else what is wrong.
std::string CheckSceneFile(const Bytes& bytes);
// The scene's main chunk made exactly `itemSize` bytes long (see the definition for how).
Bytes PadSceneFile(const Bytes& bytes, std::size_t itemSize);
