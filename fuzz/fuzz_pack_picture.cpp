// libFuzzer target: the pack's picture decoder on arbitrary bytes. A sound item must decode in
// both row orders into a buffer of exactly width x height pixels, and the two orders must be
// each other's rows reversed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "resources/pack.h"

namespace {
// Inputs are small, so a decoded picture is too; the cap keeps a mistaken size from asking for
// gigabytes before the sanitizers get to see the access.
constexpr uint64_t kMaxPixels = uint64_t{1} << 24;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  DecodedPicture checked = DecodePackPicture(data, size, false, nullptr);
  if (!checked.error.empty()) {
    if (checked.width != 0 || checked.height != 0) std::abort();
    return 0;
  }
  uint64_t pixels = static_cast<uint64_t>(checked.width) * static_cast<uint64_t>(checked.height);
  if (checked.width <= 0 || checked.height <= 0 || checked.width % 4 != 0 || 1078 + pixels > size) std::abort();
  if (pixels > kMaxPixels) return 0;
  // Exactly sized buffers: one pixel more written is an overflow the address sanitizer reports.
  std::vector<Rgb555> fileOrder(pixels), topDown(pixels);
  DecodedPicture a = DecodePackPicture(data, size, false, fileOrder.data());
  DecodedPicture b = DecodePackPicture(data, size, true, topDown.data());
  if (a.width != checked.width || b.height != checked.height || !a.error.empty() || !b.error.empty()) std::abort();
  std::size_t w = static_cast<std::size_t>(checked.width), h = static_cast<std::size_t>(checked.height);
  for (std::size_t row = 0; row < h; ++row)
    if (std::memcmp(fileOrder.data() + row * w, topDown.data() + (h - 1 - row) * w, w * sizeof(Rgb555)) != 0)
      std::abort();
  for (Rgb555 p : fileOrder)
    if (p & 0x8000) std::abort();  // bit 15 stays clear
  return 0;
}
