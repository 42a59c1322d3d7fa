// The XM checks made before the player sees a file. The walk follows the sizes the file itself
// gives (header, each pattern's header and packed data, each instrument's header, its sample
// headers and its sample data) and stops with kSoundTruncated at the first one that reaches past
// the end. Every offset is 64-bit and compared with the file size before it is read or added to,
// and each step adds at most two 32-bit sizes to an offset already inside the file, so nothing
// can overflow.
#include <cstring>

#include "music/sound_internal.h"

namespace {

constexpr char kXmMagic[] = "Extended Module: ";
constexpr size_t kXmMagicLength = sizeof(kXmMagic) - 1;  // 17
constexpr size_t kVersionOffset = 58;
constexpr size_t kHeaderSizeOffset = 60;  // the header size is counted from here
constexpr size_t kPatternCountOffset = 70;
constexpr size_t kInstrumentCountOffset = 72;
constexpr size_t kFixedHeaderEnd = 80;  // header fields before the order table
constexpr uint16_t kOldestVersion = 0x0104;
constexpr uint64_t kPatternFieldsSize = 9;      // length, packing, rows, packed size
constexpr uint64_t kInstrumentFieldsSize = 29;  // size, name, type, sample count
constexpr uint64_t kSampleHeaderSizeEnd = 33;   // ... then the sample header size
constexpr uint64_t kSampleLengthSize = 4;       // a sample header begins with its data length

struct Reader {
  const uint8_t* bytes;
  uint64_t size;
  bool Has(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }
  // Callers check Has() first.
  uint32_t U16(uint64_t at) const { return bytes[at] | (static_cast<uint32_t>(bytes[at + 1]) << 8); }
  uint32_t U32(uint64_t at) const { return U16(at) | (U16(at + 2) << 16); }
};

// The patterns from `at`; returns the offset after the last one, or an offset past the end.
uint64_t WalkPatterns(const Reader& r, uint64_t at, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (!r.Has(at, kPatternFieldsSize)) return r.size + 1;
    const uint64_t headerLength = r.U32(at);
    const uint64_t packedSize = r.U16(at + 7);
    if (!r.Has(at, headerLength)) return r.size + 1;
    at += headerLength;
    if (!r.Has(at, packedSize)) return r.size + 1;
    at += packedSize;
  }
  return at;
}

// One instrument at `at`: its header, its sample headers, its sample data. Returns the offset
// after it, or an offset past the end.
uint64_t WalkInstrument(const Reader& r, uint64_t at) {
  if (!r.Has(at, kInstrumentFieldsSize)) return r.size + 1;
  const uint64_t headerSize = r.U32(at);
  const uint32_t sampleCount = r.U16(at + 27);
  if (sampleCount == 0) return r.Has(at, headerSize) ? at + headerSize : r.size + 1;
  if (!r.Has(at, kSampleHeaderSizeEnd)) return r.size + 1;
  const uint64_t sampleHeaderSize = r.U32(at + 29);
  if (!r.Has(at, headerSize)) return r.size + 1;
  uint64_t headers = at + headerSize;
  // All sample headers first, each sampleHeaderSize bytes; the data follows them in order.
  // (sampleCount < 2^16 and sampleHeaderSize < 2^32, so the product fits easily.)
  const uint64_t headersSize = sampleCount * sampleHeaderSize;
  if (!r.Has(headers, headersSize)) return r.size + 1;
  uint64_t data = headers + headersSize;
  if (sampleHeaderSize < kSampleLengthSize) return data;  // headers too short to hold lengths
  for (uint32_t s = 0; s < sampleCount; ++s, headers += sampleHeaderSize) {
    const uint64_t length = r.U32(headers);  // inside the checked header block
    if (!r.Has(data, length)) return r.size + 1;
    data += length;
  }
  return data;
}

}  // namespace

int32_t CheckXmBytes(const uint8_t* bytes, size_t size) {
  if (size < kXmMagicLength || std::memcmp(bytes, kXmMagic, kXmMagicLength) != 0) return kSoundNotXm;
  const Reader r{bytes, size};
  if (!r.Has(kVersionOffset, 2)) return kSoundTruncated;
  if (r.U16(kVersionOffset) < kOldestVersion) return kSoundXmTooOld;
  if (!r.Has(0, kFixedHeaderEnd)) return kSoundTruncated;
  const uint64_t headerSize = r.U32(kHeaderSizeOffset);
  if (!r.Has(kHeaderSizeOffset, headerSize)) return kSoundTruncated;
  uint64_t at = WalkPatterns(r, kHeaderSizeOffset + headerSize, r.U16(kPatternCountOffset));
  const uint32_t instruments = r.U16(kInstrumentCountOffset);
  for (uint32_t i = 0; i < instruments && at <= r.size; ++i) at = WalkInstrument(r, at);
  return at <= r.size ? kSoundOk : kSoundTruncated;
}
