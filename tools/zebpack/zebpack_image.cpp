// Picture formats for zebpack: PNG in and out through libpng, colour reduction through
// libimagequant, the pack's 8-bit BMP items out.
#include <libimagequant.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "zebpack.h"

namespace {

// Larger pictures than any item are refused before any row is allocated.
constexpr png_uint_32 kMaxPngSide = 16384;

// Owns all that a PNG read holds open. It lives in ReadPng's frame, outside the one libpng jumps
// back into, so the destructor runs on success and failure alike.
struct PngReader {
  FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  char message[200] = "";
  std::vector<png_bytep> rows;
  ~PngReader() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (file) std::fclose(file);
  }
};

// libpng requires that an error handler does not return, hence the jump. The text is copied first,
// cut to 199 characters, for ReadPng to put into its ToolError.
void PngError(png_structp png, png_const_charp text) {
  auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
  std::snprintf(reader->message, sizeof reader->message, "%s", text);
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// The libpng part. libpng reports errors by longjmp back into this frame; only libpng's own C
// frames lie between, and every C++ object here is owned by the caller, so nothing is skipped.
bool ReadPngRows(PngReader& reader, RgbaImage& image) {
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, PngError, PngWarning);
  if (!reader.png) return false;
  reader.info = png_create_info_struct(reader.png);
  if (!reader.info) return false;
  // An error in a libpng call below arrives here as a second, non-zero return of setjmp, so the
  // jump point has to be set before reading starts.
  if (setjmp(png_jmpbuf(reader.png))) return false;
  png_init_io(reader.png, reader.file);
  png_read_info(reader.png, reader.info);
  png_uint_32 width = png_get_image_width(reader.png, reader.info);
  png_uint_32 height = png_get_image_height(reader.png, reader.info);
  if (width == 0 || height == 0 || width > kMaxPngSide || height > kMaxPngSide) {
    std::snprintf(reader.message, sizeof reader.message, "picture of %u x %u is out of range", width, height);
    return false;
  }
  // Every colour type to RGBA8: palette and low-bit grey expanded, tRNS made alpha, 16-bit
  // scaled to 8, grey copied to three channels, an opaque alpha added where there is none.
  png_set_expand(reader.png);
  png_set_scale_16(reader.png);
  png_set_gray_to_rgb(reader.png);
  png_set_add_alpha(reader.png, 0xFF, PNG_FILLER_AFTER);
  // An interlaced PNG comes in several passes over the same rows. This has to be requested before
  // png_read_update_info settles the transforms.
  png_set_interlace_handling(reader.png);
  png_read_update_info(reader.png, reader.info);
  // After the update this is the length of a converted row. The row pointers below are spaced
  // width x 4 bytes apart, so a longer row would run into the next one, or past the buffer at the
  // last.
  if (png_get_rowbytes(reader.png, reader.info) != static_cast<std::size_t>(width) * 4) {
    std::snprintf(reader.message, sizeof reader.message, "unexpected row layout");
    return false;
  }
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
  reader.rows.resize(height);
  // Rows are decoded straight into `image.rgba`, so it must keep its size from here until
  // png_read_image is done; a reallocation would leave these pointers dangling.
  for (png_uint_32 y = 0; y < height; ++y) reader.rows[y] = image.rgba.data() + static_cast<std::size_t>(y) * width * 4;
  png_read_image(reader.png, reader.rows.data());
  // Reads on to the end of the PNG, so an error behind the pixel data also fails the read.
  png_read_end(reader.png, nullptr);
  return true;
}

void PutU16(Bytes& out, std::size_t at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Low byte first, as BMP wants it whatever the host's byte order: 1078 (436h) becomes 36 04 00 00.
// The caller makes `out` large enough beforehand.
void PutU32(Bytes& out, std::size_t at, uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

RgbaImage ReadPng(const std::string& path) {
  PngReader reader;
  RgbaImage image;
  reader.file = std::fopen(path.c_str(), "rb");
  if (!reader.file) throw ToolError{"cannot open " + path};
  if (!ReadPngRows(reader, image)) throw ToolError{path + ": not a readable PNG (" + reader.message + ")"};
  return image;
}

void WritePngRgb(const std::string& path, int width, int height, const Bytes& rgb) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // The row stride of 0 means tightly packed rows, so `rgb` must hold width x height x 3 bytes.
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    std::string why = image.message;
    png_image_free(&image);
    throw ToolError{"cannot write " + path + " (" + why + ")"};
  }
}

IndexedImage Quantize(const RgbaImage& image, bool dither) {
  // Over black: c x alpha / 255, rounded; the result is opaque.
  Bytes opaque(image.rgba.size());
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    unsigned alpha = image.rgba[i + 3];
    // Adding 127, half of 255, rounds to nearest: 201 at alpha 128 gives 25728, which becomes 101
    // where plain division would give 100.
    for (std::size_t c = 0; c < 3; ++c) opaque[i + c] = static_cast<uint8_t>((image.rgba[i + c] * alpha + 127) / 255);
    opaque[i + 3] = 255;
  }
  IndexedImage result;
  result.width = image.width;
  result.height = image.height;
  result.indices.assign(opaque.size() / 4, 0);
  liq_attr* attr = liq_attr_create();
  if (!attr) throw ToolError{"the colour quantiser cannot start"};
  liq_set_max_colors(attr, 256);
  liq_set_speed(attr, 4);
  // libimagequant keeps using this pixel buffer without copying it, so `opaque` must outlive
  // `input`. The last 0 selects the default gamma.
  liq_image* input = liq_image_create_rgba(attr, opaque.data(), image.width, image.height, 0);
  liq_result* quantized = nullptr;
  // Each step needs the one before it, and the chain stops at the first failure. The dithering
  // level must be set before remapping, which is where it takes effect.
  bool ok = input && liq_image_quantize(input, attr, &quantized) == LIQ_OK &&
            liq_set_dithering_level(quantized, dither ? 1.0f : 0.0f) == LIQ_OK &&
            liq_write_remapped_image(quantized, input, result.indices.data(), result.indices.size()) == LIQ_OK;
  if (ok) {
    // Fetched after remapping, which may still adjust the colours, so that palette and indices
    // agree. Entries beyond `count` stay black.
    const liq_palette* palette = liq_get_palette(quantized);
    for (unsigned i = 0; i < palette->count && i < 256; ++i)
      result.palette[i] = {palette->entries[i].r, palette->entries[i].g, palette->entries[i].b};
  }
  // Released before the throw below, on both outcomes. The palette belongs to `quantized`, which
  // is why its entries are copied out first.
  if (quantized) liq_result_destroy(quantized);
  if (input) liq_image_destroy(input);
  liq_attr_destroy(attr);
  if (!ok) throw ToolError{"the colour quantiser failed"};
  return result;
}

Bytes EncodeBmpItem(const IndexedImage& image, std::size_t itemSize) {
  std::size_t w = static_cast<std::size_t>(image.width), h = static_cast<std::size_t>(image.height);
  // Pixels start at 1078: 54 header bytes plus 256 palette entries of 4. A 320 x 200 picture thus
  // needs 65078 bytes.
  if (1078 + w * h > itemSize) throw ToolError{"a " + std::to_string(w) + " x " + std::to_string(h) +
                                               " picture does not fit " + std::to_string(itemSize) + " bytes"};
  Bytes out(itemSize, 0);
  out[0] = 'B';
  out[1] = 'M';
  // The size field counts the whole item, including the zero bytes behind the pixels.
  PutU32(out, 2, static_cast<uint32_t>(itemSize));
  PutU32(out, 10, 1078);                            // pixel data offset
  PutU32(out, 14, 40);                              // information header size
  PutU32(out, 18, static_cast<uint32_t>(w));
  PutU32(out, 22, static_cast<uint32_t>(h));        // positive: bottom row first
  PutU16(out, 26, 1);                               // planes
  PutU16(out, 28, 8);                               // bits per pixel
  PutU32(out, 34, static_cast<uint32_t>(w * h));    // no row padding: widths are multiples of 4
  PutU32(out, 38, 2835);                            // 72 dpi
  PutU32(out, 42, 2835);
  PutU32(out, 46, 256);                             // colours used
  for (std::size_t i = 0; i < 256; ++i) {
    // BMP stores palette entries as blue, green, red and a fourth byte, which stays zero.
    out[54 + 4 * i] = image.palette[i][2];
    out[54 + 4 * i + 1] = image.palette[i][1];
    out[54 + 4 * i + 2] = image.palette[i][0];
  }
  // Turns the picture upside down: with 200 rows, row 0 lands at 1078 + 199 x w and row 199
  // directly behind the palette.
  for (std::size_t y = 0; y < h; ++y)
    std::memcpy(out.data() + 1078 + (h - 1 - y) * w, image.indices.data() + y * w, w);
  return out;
}

// Repeating the top three bits at the bottom spreads the channel over the full range: 31 gives 248
// | 7 = 255, and 16 gives 128 | 4 = 132.
Bytes Rgb555ToRgb888(const std::vector<Rgb555>& pixels) {
  Bytes rgb(pixels.size() * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    int channels[3] = {RedOf(pixels[i]), GreenOf(pixels[i]), BlueOf(pixels[i])};
    for (std::size_t c = 0; c < 3; ++c)
      rgb[3 * i + c] = static_cast<uint8_t>((channels[c] << 3) | (channels[c] >> 2));
  }
  return rgb;
}
