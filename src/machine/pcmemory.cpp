// The first megabyte and the mapped ranges above it: one flat 32-bit linear address space, as
// the extender's zero-based flat model presents it to the show.
#include "machine/pcmemory.h"

#include <array>
#include <cstring>

uint8_t ConventionalMemory[kConventionalMemorySize];

namespace {

struct MappedRange {
  uint32_t linear;
  std::size_t length;
  uint8_t* backing;
};

// Mapped ranges are placed from 1 GB upwards, page-aligned, the way a DPMI host hands out linear
// space for physical mappings: well away from the first megabyte and from each other.
constexpr uint64_t kMappingBase = 0x40000000;
constexpr uint64_t kMappingLimit = 0xFFFFF000;
constexpr uint64_t kPageSize = 0x1000;
constexpr std::size_t kMaxMappedRanges = 16;

std::array<MappedRange, kMaxMappedRanges> MappedRanges;
std::size_t MappedRangeCount = 0;
uint64_t NextMappingAddress = kMappingBase;

void WriteWord(uint32_t address, uint16_t value) {
  ConventionalMemory[address] = static_cast<uint8_t>(value & 0xFF);
  ConventionalMemory[address + 1] = static_cast<uint8_t>(value >> 8);
}

void SetUpBiosDataArea() {
  WriteWord(kBiosKeyboardHead, kBiosKeyboardBufferStart);
  WriteWord(kBiosKeyboardTail, kBiosKeyboardBufferStart);
}

// The BIOS has set up its data area before any program runs, so the process starts that way too
// (ConventionalMemory is zero-initialised before any dynamic initialiser runs).
[[maybe_unused]] const bool kBiosDataAreaAtBoot = (SetUpBiosDataArea(), true);

}  // namespace

uint8_t* LinearPointer(uint32_t linearAddress, std::size_t length) {
  const uint64_t start = linearAddress;
  const uint64_t end = start + length;  // no overflow: both below 2^33
  if (end <= kConventionalMemorySize) return ConventionalMemory + start;
  for (std::size_t i = 0; i < MappedRangeCount; ++i) {
    const MappedRange& range = MappedRanges[i];
    if (start >= range.linear && end <= uint64_t{range.linear} + range.length) {
      return range.backing + (start - range.linear);
    }
  }
  return nullptr;
}

uint32_t MapLinearRange(uint8_t* backing, std::size_t length, uint32_t pageOffset) {
  if (length == 0 || backing == nullptr || MappedRangeCount == kMaxMappedRanges) return 0;
  const uint64_t offset = pageOffset & (kPageSize - 1);
  const uint64_t linear = NextMappingAddress + offset;
  if (length > kMappingLimit || linear + length > kMappingLimit) return 0;
  MappedRanges[MappedRangeCount++] = MappedRange{static_cast<uint32_t>(linear), length, backing};
  // The next range starts on the page after this one ends.
  NextMappingAddress = (linear + length + kPageSize - 1) & ~(kPageSize - 1);
  return static_cast<uint32_t>(linear);
}

void ForgetMappedRanges() {
  MappedRanges = {};
  MappedRangeCount = 0;
  NextMappingAddress = kMappingBase;
}

void ResetConventionalMemory() {
  std::memset(ConventionalMemory, 0, sizeof ConventionalMemory);
  SetUpBiosDataArea();
  ForgetMappedRanges();
}
