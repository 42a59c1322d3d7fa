// The screenshot key in the live host, on SDL's dummy video driver: F12 and Print Screen write
// the picture the window shows as the next zeb98-NNNN.png and its 1600 x 1200 companion, on the
// main thread, while the show's thread goes on; F12 still reaches the keyboard handler.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "driver/demo.h"
#include "host/host.h"
#include "keyboard/keyboard.h"
#include "show/show.h"
#include "video/video.h"

namespace fs = std::filesystem;

namespace {

// Each pixel's channels from its place, so that a misplaced pixel shows.
Rgb555 PatternPixel(int i) {
  return static_cast<Rgb555>(((i * 7) & 31) << 10 | ((i / 320) & 31) << 5 | ((i % 320) & 31));
}

void PressAndRelease(SDL_Scancode code) {
  for (const bool down : {true, false}) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = code;
    if (SDL_PushEvent(&event) != 1) std::_Exit(5);
  }
}

// A PNG file written to its end (its last chunk, IEND, there): the main thread writes the
// screenshots while the show's passes go on.
bool WholePng(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char tail[8] = {};
  const bool whole = std::fseek(file, -8, SEEK_END) == 0 && std::fread(tail, 1, 8, file) == 8 &&
                     std::memcmp(tail, "IEND", 4) == 0;
  std::fclose(file);
  return whole;
}

// On the show's thread: the pattern on the 15-bit screen, then both keys while passes go on.
// Ends with status 0 when F12 reached the keyboard handler, 6 when it did not.
void ShowPatternAndPressKeys(int, char**) {
  LinearFrameBuffer = SetVideoMode(320, 200, 15);
  if (LinearFrameBuffer == 0) std::_Exit(4);
  InstallKeyboardHandler();
  for (int i = 0; i < kFramePixels; ++i) FrameBuffer[i] = PatternPixel(i);
  bool f12Seen = false;
  const auto pass = [&] {
    BeginPass();
    PresentFrame();
    f12Seen = f12Seen || KeyState[0x58] != 0;
  };
  // Passes until `done`, for at most 30 s of them: far beyond the few passes a loaded machine
  // takes for the main thread to read the key and write the screenshot.
  const auto passUntil = [&](auto done) {
    for (int k = 0; k < 30 * 70 && !done(); ++k) pass();
  };
  for (int k = 0; k < 10; ++k) pass();
  PressAndRelease(SDL_SCANCODE_F12);
  passUntil([&] { return f12Seen && WholePng("zeb98-0000-4x3.png"); });
  PressAndRelease(SDL_SCANCODE_PRINTSCREEN);
  passUntil([] { return WholePng("zeb98-0001-4x3.png"); });
  EndProcess(f12Seen ? 0 : 6);
}

std::vector<uint8_t> ReadRgb(const fs::path& path, png_uint_32* width, png_uint_32* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> rgb;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return rgb;
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) rgb.clear();
  *width = image.width;
  *height = image.height;
  return rgb;
}

TEST(LiveScreenshot, BothKeysWriteTheShownPictureAsTheNextNumbers) {
  const fs::path folder = fs::temp_directory_path() / ("zeb98-live-shots-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) std::_Exit(3);
    char name[] = "zebinvit";
    char* argv[] = {name, nullptr};
    RunHost(ShowPatternAndPressKeys, 1, argv);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "4: no window mode, 6: F12 did not reach the keyboard handler";

  // The 15-bit screen widens each channel c to (c << 3) | (c >> 2).
  std::vector<uint8_t> expected;
  for (int i = 0; i < kFramePixels; ++i) {
    const Rgb555 p = PatternPixel(i);
    for (const int shift : {10, 5, 0}) {
      const int c = (p >> shift) & 31;
      expected.push_back(static_cast<uint8_t>(c << 3 | c >> 2));
    }
  }
  for (const char* name : {"zeb98-0000", "zeb98-0001"}) {
    SCOPED_TRACE(name);
    png_uint_32 width = 0, height = 0;
    EXPECT_EQ(ReadRgb(folder / (std::string(name) + ".png"), &width, &height), expected);
    EXPECT_EQ(width, 320u);
    const std::vector<uint8_t> wide = ReadRgb(folder / (std::string(name) + "-4x3.png"), &width, &height);
    EXPECT_EQ(width, 1600u);
    EXPECT_EQ(height, 1200u);
    ASSERT_EQ(wide.size(), 1600u * 1200 * 3);
    // Last pixel of the wide picture: the small one's last, 5 across and 6 down.
    EXPECT_TRUE(std::equal(wide.end() - 3, wide.end(), expected.end() - 3));
  }
  EXPECT_FALSE(fs::exists(folder / "zeb98-0002.png"));
  fs::remove_all(folder);
}

}  // namespace
