/*
 * Reads test inputs through libpng's simplified API and libopenmpt, and reports a refused input by
 * an empty result: a picture of size zero without pixels, or a null module.
 */
#include "support/programs.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace testsupport {

RgbPicture ReadRgbPng(const std::string& path) {
  RgbPicture picture;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  // Set before the size is computed, because PNG_IMAGE_SIZE depends on the format: 320 x 200 in
  // RGB takes 192000 bytes.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb = std::move(rgb);
  return picture;
}

OpenMptModule LoadOpenMpt(const void* data, std::size_t size) {
  int error = 0;
  const char* message = nullptr;
  openmpt_module* module =
      openmpt_module_create_from_memory2(data, size, nullptr, nullptr, nullptr, nullptr, &error, &message, nullptr);
  // The message is libopenmpt's own allocation, so its own function frees it.
  if (message != nullptr) openmpt_free_string(message);
  return OpenMptModule(module);
}

}  // namespace testsupport
