// Screenshots as PNG files through libpng's simplified interface. A file's number is taken by
// creating it exclusively, so two programs in one folder never write the same name.
#include "host/screenshot.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/files.h"

ScreenshotState Screenshots;

namespace {

bool WritePngTo(std::FILE* file, const uint8_t* rgb, int width, int height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  const int ok = png_image_write_to_stdio(&image, file, 0, rgb, width * 3, nullptr);
  png_image_free(&image);
  return ok != 0;
}

// Writes and closes `file`; false when either fails.
bool WriteAndClose(std::FILE* file, const uint8_t* rgb, int width, int height) {
  const bool written = WritePngTo(file, rgb, width, height);
  return std::fclose(file) == 0 && written;
}

// The first free number from Screenshots.nextNumber on, its file created; -1 when none is left.
int TakeNumber(std::FILE** file) {
  for (int n = Screenshots.nextNumber; n < kMaxScreenshots; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "zeb98-%04d.png", n);
    *file = CreateNewFile(name);
    if (*file == nullptr && errno == EEXIST) continue;
    if (*file == nullptr) return -1;
    Screenshots.nextNumber = n + 1;
    return n;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

void WidenPicture(const uint8_t* rgb, int sx, int sy, uint8_t* out) {
  const std::size_t outRow = static_cast<std::size_t>(kScreenshotWidth * sx) * 3;
  for (int y = 0; y < kScreenshotHeight; ++y) {
    const uint8_t* in = rgb + static_cast<std::size_t>(y) * kScreenshotWidth * 3;
    uint8_t* first = out + static_cast<std::size_t>(y * sy) * outRow;
    uint8_t* at = first;
    for (int x = 0; x < kScreenshotWidth; ++x, in += 3) {
      for (int i = 0; i < sx; ++i, at += 3) std::memcpy(at, in, 3);
    }
    // The other lines of the row are copies of the first.
    for (int i = 1; i < sy; ++i) std::memcpy(first + static_cast<std::size_t>(i) * outRow, first, outRow);
  }
}

int SaveScreenshot(const uint8_t* rgb) {
  std::FILE* file = nullptr;
  const int n = TakeNumber(&file);
  if (n < 0) {
    std::fprintf(stderr, "zeb98: no screenshot written: %s\n", std::strerror(errno));
    return -1;
  }
  bool ok = WriteAndClose(file, rgb, kScreenshotWidth, kScreenshotHeight);
  std::vector<uint8_t> wide(static_cast<std::size_t>(kScreenshotWidth * kScreenshotAspectX) *
                            (kScreenshotHeight * kScreenshotAspectY) * 3);
  WidenPicture(rgb, kScreenshotAspectX, kScreenshotAspectY, wide.data());
  char name[40];
  std::snprintf(name, sizeof name, "zeb98-%04d-4x3.png", n);
  std::FILE* wideFile = std::fopen(name, "wb");
  ok = wideFile != nullptr && WriteAndClose(wideFile, wide.data(), kScreenshotWidth * kScreenshotAspectX,
                                            kScreenshotHeight * kScreenshotAspectY) && ok;
  if (!ok) {
    std::fprintf(stderr, "zeb98: cannot write screenshot %04d: %s\n", n, std::strerror(errno));
    return -1;
  }
  return n;
}

void ResetScreenshots() { Screenshots = ScreenshotState{}; }
