// zebcard: the site's preview card (the picture a chat or a social site shows beside a link to
// the page), made from the show's own frames as zebcapture writes them.
//   zebcard CARD.png FRAME.png...|FRAMES-FOLDER
//   zebcard --maskable ICON.png SMALL.png SIZE
// The frames are the opening in order. The card shows the title fully faded in: the fade table
// steps the title's brightness up and then the picture stands still until the logo's flash, so
// the card takes the first frame of the longest run of frames of one brightness (measured, so
// no frame number ties the card to the timeline's pace). That frame is widened nearest-neighbour
// to the 4:3 shape of the original screen, as tall as the card, and centred on black.
// Prints the chosen frame's file name.
// --maskable: a home-screen icon that a phone may cut to any shape: the icon painted for a size
// that fits the safe zone (the middle circle of 80 % of the size) centred, its outermost pixels
// carried on to the edges, so the padding continues the icon's own background.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kFrameWidth = 320, kFrameHeight = 200;
constexpr int kCardWidth = 1200, kCardHeight = 630;
// The picture on the card: 4:3, as tall as the card.
constexpr int kPictureHeight = kCardHeight, kPictureWidth = kCardHeight * 4 / 3;
static_assert(kPictureWidth * 3 == kPictureHeight * 4 && kPictureWidth <= kCardWidth);

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "zebcard: %s\n", what.c_str());
  std::exit(1);
}

Picture ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) Fail(path + ": " + image.message);
  if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
    png_image_free(&image);
    Fail(path + ": not a picture of at most 4096 x 4096");
  }
  image.format = PNG_FORMAT_RGB;
  Picture picture{int(image.width), int(image.height), std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) Fail(path + ": " + image.message);
  return picture;
}

Picture ReadFrame(const std::string& path) {
  Picture frame = ReadPng(path);
  if (frame.width != kFrameWidth || frame.height != kFrameHeight) Fail(path + ": not a 320 x 200 frame");
  return frame;
}

uint64_t Brightness(const Picture& frame) {
  uint64_t sum = 0;
  for (const uint8_t v : frame.rgb) sum += v;
  return sum;
}

// The first frame of the longest run of one brightness (the earliest such run on a tie).
size_t StillFrame(const std::vector<uint64_t>& brightness) {
  size_t best = 0, bestLength = 0;
  for (size_t start = 0; start < brightness.size();) {
    size_t end = start + 1;
    while (end < brightness.size() && brightness[end] == brightness[start]) ++end;
    if (end - start > bestLength) {
      best = start;
      bestLength = end - start;
    }
    start = end;
  }
  return best;
}

// Each card pixel takes the frame pixel under its centre.
Picture Card(const Picture& frame) {
  Picture card{kCardWidth, kCardHeight, std::vector<uint8_t>(size_t{kCardWidth} * kCardHeight * 3, 0)};
  const int left = (kCardWidth - kPictureWidth) / 2, top = (kCardHeight - kPictureHeight) / 2;
  for (int y = 0; y < kPictureHeight; ++y) {
    const int sy = (2 * y + 1) * kFrameHeight / (2 * kPictureHeight);
    for (int x = 0; x < kPictureWidth; ++x) {
      const int sx = (2 * x + 1) * kFrameWidth / (2 * kPictureWidth);
      const size_t from = (size_t(sy) * kFrameWidth + size_t(sx)) * 3;
      const size_t to = (size_t(top + y) * kCardWidth + size_t(left + x)) * 3;
      for (int c = 0; c < 3; ++c) card.rgb[to + size_t(c)] = frame.rgb[from + size_t(c)];
    }
  }
  return card;
}

void WritePng(const Picture& picture, const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  const int ok = png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), picture.width * 3, nullptr);
  png_image_free(&image);
  if (!ok) Fail("cannot write " + path);
}

Picture Maskable(const Picture& icon, int size) {
  // The square inside the safe zone's circle: its half-diagonal at most 40 % of the size.
  if (icon.width != icon.height || icon.width * icon.width * 2 > size * size * 16 / 25)
    Fail("the icon does not fit the maskable icon's safe zone");
  Picture out{size, size, std::vector<uint8_t>(size_t(size) * size_t(size) * 3)};
  const int offset = (size - icon.width) / 2;
  const auto inside = [&](int v) { return v < offset ? 0 : v - offset >= icon.width ? icon.width - 1 : v - offset; };
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const size_t from = (size_t(inside(y)) * size_t(icon.width) + size_t(inside(x))) * 3;
      const size_t to = (size_t(y) * size_t(size) + size_t(x)) * 3;
      for (int c = 0; c < 3; ++c) out.rgb[to + size_t(c)] = icon.rgb[from + size_t(c)];
    }
  }
  return out;
}

int MaskableMain(const std::string& outPath, const std::string& iconPath, const std::string& sizeText) {
  char* end = nullptr;
  const long size = std::strtol(sizeText.c_str(), &end, 10);
  if (*end != '\0' || size < 16 || size > 4096) Fail("the maskable icon's size must be 16 to 4096");
  WritePng(Maskable(ReadPng(iconPath), int(size)), outPath);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--maskable") return MaskableMain(argv[2], argv[3], argv[4]);
  if (argc < 3 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: zebcard CARD.png FRAME.png... | zebcard --maskable ICON.png SMALL.png SIZE\n");
    return 2;
  }
  std::vector<std::string> names(argv + 2, argv + argc);
  std::error_code error;
  if (argc == 3 && std::filesystem::is_directory(names[0], error)) {
    // A folder of zebcapture's frames: their names sort in frame order.
    const std::string folder = names[0];
    names.clear();
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
      if (entry.path().extension() == ".png") names.push_back(entry.path().string());
    if (error || names.empty()) Fail(folder + ": no frames");
    std::sort(names.begin(), names.end());
  }
  std::vector<uint64_t> brightness;
  for (const std::string& name : names) brightness.push_back(Brightness(ReadFrame(name)));
  const size_t chosen = StillFrame(brightness);
  if (brightness[chosen] == 0) Fail("the frames are black: no title to show");
  const std::string name = names[chosen];
  WritePng(Card(ReadFrame(name)), argv[1]);
  std::printf("%s\n", name.c_str());
  return 0;
}
