/*
 * Builds the contents of a data pack in memory, byte by byte in little-endian order, and moves
 * byte vectors to and from disk. Pictures are written into a zeroed BMP header at fixed offsets,
 * while scenes are built from the innermost chunk outwards, because a chunk's length must be known
 * when it is wrapped. The pack builder places given or blank items at the offsets in kPackItems.
 * No state is kept between calls. Errors are recorded as failures of the current test and the
 * functions still return, so a caller goes on with whatever came back.
 */
#include "support/bmp_fixture.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace {

// Overwrites bytes in place, so `out` must already reach past `at` + 1; the Append functions are
// the ones that grow the vector.
void PutU16(std::vector<uint8_t>& out, std::size_t at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(std::vector<uint8_t>& out, std::size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// A one-key position track: 14-byte header (flags, 8 unused bytes, key count), then the key
// (frame, flags 0, x y z).
std::vector<uint8_t> OneKeyPosTrack(float x, float y, float z) {
  // The payload is 14 + 6 + 12 = 32 bytes, so the finished chunk is 38 bytes long.
  std::vector<uint8_t> payload;
  AppendU16(payload, 0);
  payload.insert(payload.end(), 8, 0);
  AppendU32(payload, 1);
  AppendU32(payload, 0);
  AppendU16(payload, 0);
  AppendFloat(payload, x);
  AppendFloat(payload, y);
  AppendFloat(payload, z);
  return Chunk3ds(0xB020, payload);
}

// A keyframer node: the tag chunk holding NODE_HDR (name, two flag words, parent -1) and a
// position track.
std::vector<uint8_t> CameraNode(uint16_t tag, const std::string& name, float x, float y, float z) {
  std::vector<uint8_t> header;
  AppendName(header, name);
  AppendU16(header, 0);
  AppendU16(header, 0);
  // Parent FFFFh is -1, no parent, so the camera and its target both stand at the top level.
  AppendU16(header, 0xFFFF);
  std::vector<uint8_t> body = Chunk3ds(0xB010, header);
  std::vector<uint8_t> track = OneKeyPosTrack(x, y, z);
  body.insert(body.end(), track.begin(), track.end());
  return Chunk3ds(tag, body);
}

}  // namespace

std::vector<BmpColour> GreyPalette() {
  std::vector<BmpColour> palette(256);
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int i = 0; i < 256; ++i) {
    uint8_t v = static_cast<uint8_t>(i);
    palette[static_cast<std::size_t>(i)] = BmpColour{v, v, v, 0};
  }
  return palette;
}

std::vector<uint8_t> MakeBmpItem(int32_t width, int32_t height, const std::vector<BmpColour>& palette,
                                 const std::vector<uint8_t>& indices, const std::vector<uint8_t>& trailing,
                                 std::size_t totalSize) {
  // 1078 = 14 (file header) + 40 (information header) + 256 x 4 (palette). Fields not written
  // below stay 0, among them the compression field, where 0 means uncompressed.
  std::vector<uint8_t> out(1078, 0);
  out[0] = 'B';
  out[1] = 'M';
  std::size_t natural = 1078 + indices.size() + trailing.size();
  // The size field gives the final length, after the cut or fill at the end.
  PutU32(out, 2, static_cast<uint32_t>(totalSize ? totalSize : natural));
  PutU32(out, 10, 1078);                             // pixel data offset
  PutU32(out, 14, 40);                               // information header size
  PutU32(out, 18, static_cast<uint32_t>(width));     // two's complement for damaged headers
  PutU32(out, 22, static_cast<uint32_t>(height));
  PutU16(out, 26, 1);                                // planes
  PutU16(out, 28, 8);                                // bits per pixel
  PutU32(out, 34, static_cast<uint32_t>(indices.size()));
  PutU32(out, 38, 2835);                             // 72 dpi
  PutU32(out, 42, 2835);
  PutU32(out, 46, 256);                              // colours used
  // The limit of 256 keeps the palette inside the header: entry 255 ends at byte 54 + 4 x 255 + 3
  // = 1077, just before the pixels.
  for (std::size_t i = 0; i < 256 && i < palette.size(); ++i) {
    std::size_t at = 54 + 4 * i;
    out[at] = palette[i].blue;
    out[at + 1] = palette[i].green;
    out[at + 2] = palette[i].red;
    out[at + 3] = palette[i].reserved;
  }
  out.insert(out.end(), indices.begin(), indices.end());
  out.insert(out.end(), trailing.begin(), trailing.end());
  // A cut takes bytes from the end, so the trailing bytes go first and then pixels.
  if (totalSize) out.resize(totalSize, 0);
  return out;
}

std::vector<uint8_t> MakePackPicture(int itemIndex, const std::vector<BmpColour>& palette,
                                     const std::vector<uint8_t>& indices) {
  // The index is not checked; it must lie between 0 and kPackItemCount - 1.
  const PackItemInfo& info = kPackItems[itemIndex];
  std::vector<uint8_t> pixels = indices;
  // This also drops indices beyond width x height. Bytes the item has after its pixels come from
  // the zero fill to the item's size.
  pixels.resize(static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.height), 0);
  return MakeBmpItem(info.width, info.height, palette, pixels, {}, static_cast<std::size_t>(info.item.size));
}

void AppendU16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void AppendU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void AppendFloat(std::vector<uint8_t>& out, float value) {
  uint32_t bits;
  // Copying the bits avoids reading a float through an integer pointer. 35.0 is 420C0000h and is
  // stored as 00 00 0C 42.
  std::memcpy(&bits, &value, 4);
  AppendU32(out, bits);
}

void AppendName(std::vector<uint8_t>& out, const std::string& name) {
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
}

std::vector<uint8_t> Chunk3ds(uint16_t id, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out;
  AppendU16(out, id);
  // The length counts the chunk's own 6-byte header, so an empty payload gives 6. A reader can
  // therefore step from one chunk to the next by length alone.
  AppendU32(out, static_cast<uint32_t>(6 + payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::vector<uint8_t> MakeMinimal3ds(std::size_t totalSize) {
  // MDATA > NAMED_OBJECT "Camera01" > N_CAMERA (position, target, roll, lens).
  std::vector<uint8_t> camera;
  for (float v : {0.0f, -200.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 35.0f}) AppendFloat(camera, v);
  std::vector<uint8_t> named;
  AppendName(named, "Camera01");
  std::vector<uint8_t> cameraChunk = Chunk3ds(0x4700, camera);
  named.insert(named.end(), cameraChunk.begin(), cameraChunk.end());
  std::vector<uint8_t> body = Chunk3ds(0x3D3D, Chunk3ds(0x4000, named));
  // KFDATA > camera node and target node, one position key each.
  std::vector<uint8_t> keyframer = CameraNode(0xB003, "Camera01", 0.0f, -200.0f, 0.0f);
  // The target carries the camera's name; only the tag, B004h instead of B003h, tells the two
  // nodes apart.
  std::vector<uint8_t> target = CameraNode(0xB004, "Camera01", 0.0f, 0.0f, 0.0f);
  keyframer.insert(keyframer.end(), target.begin(), target.end());
  std::vector<uint8_t> kf = Chunk3ds(0xB000, keyframer);
  body.insert(body.end(), kf.begin(), kf.end());
  // The 6 is the header of the main chunk that is wrapped around the body at the end. The body is
  // 195 bytes, so the natural size is 201.
  std::size_t natural = 6 + body.size();
  // Padding is itself a chunk and takes at least 6 bytes. Sizes 202 to 206 therefore cannot be
  // met, while 207 gets a padding chunk with an empty payload.
  if (totalSize > natural && totalSize < natural + 6) ADD_FAILURE() << "no room for a padding chunk in " << totalSize;
  if (totalSize >= natural + 6) {
    std::vector<uint8_t> filler(totalSize - natural - 6, 0);
    std::vector<uint8_t> pad = Chunk3ds(0xFFFF, filler);
    body.insert(body.end(), pad.begin(), pad.end());
  }
  return Chunk3ds(0x4D4D, body);
}

std::vector<uint8_t> BlankPackItem(int itemIndex) {
  const PackItemInfo& info = kPackItems[itemIndex];
  if (info.kind == PackItemKind::Scene) return MakeMinimal3ds(static_cast<std::size_t>(info.item.size));
  // No indices are given, so the zero fill makes each pixel entry 0, which is black in the grey
  // palette.
  return MakePackPicture(itemIndex, GreyPalette(), {});
}

std::vector<uint8_t> MakePackImage(const std::vector<PackFixtureItem>& items) {
  std::vector<uint8_t> pack(static_cast<std::size_t>(kDataPackSize), 0);
  for (int i = 0; i < kPackItemCount; ++i) {
    const PackFixtureItem* given = nullptr;
    // The search runs on after a match, so the last of several items with the same index wins.
    // Items whose index is not in the table are ignored.
    for (const PackFixtureItem& item : items)
      if (item.index == i) given = &item;
    // `blank` is declared outside the branch because `bytes` may point to it until the copy below.
    // Given items are used without an extra copy.
    std::vector<uint8_t> blank;
    const std::vector<uint8_t>* bytes = &blank;
    if (given) {
      bytes = &given->bytes;
    } else {
      blank = BlankPackItem(i);
    }
    std::size_t offset = static_cast<std::size_t>(kPackItems[i].item.offset);
    // The limit is the pack's end, not the item's own size. An item that fails the check is
    // skipped and its range keeps the zeros from the start.
    if (offset + bytes->size() > pack.size()) {
      ADD_FAILURE() << "fixture item " << i << " runs past the pack's end";
      continue;
    }
    std::copy(bytes->begin(), bytes->end(), pack.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  return pack;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    ADD_FAILURE() << "cannot write " << path;
    return;
  }
  // data() of an empty vector may be null, so fwrite is not called then; the file is still
  // created, with length 0.
  std::size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
  // Buffered bytes may fail to reach the disk only at fclose, so its result counts too. It stands
  // first so that the file is closed even after a short write.
  if (std::fclose(file) != 0 || written != bytes.size()) ADD_FAILURE() << "short write to " << path;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    ADD_FAILURE() << "cannot read " << path;
    return bytes;
  }
  uint8_t block[65536];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
  std::fclose(file);
  return bytes;
}

std::string WritePackFile(const std::string& directory, const std::vector<PackFixtureItem>& items) {
  std::string path = directory + "/" + kDataPackName;
  WriteFileBytes(path, MakePackImage(items));
  return path;
}

std::string MakeTempDirectory(const std::string& prefix) {
  // A name no other test process takes: create_directory makes only a folder that is not there.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(random()));
    std::error_code error;
    // An existing folder returns false without an error, so another random name is tried. A real
    // error, such as a missing parent folder, would come back on each attempt and ends the loop.
    if (std::filesystem::create_directory(path, error)) return path.string();
    if (error) break;
  }
  ADD_FAILURE() << "cannot make a temporary folder for " << prefix;
  return {};
}
