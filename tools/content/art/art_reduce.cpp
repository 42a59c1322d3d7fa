// Colour reduction inside zebart, for pictures whose values must survive the pack's own
// reduction to 256 colours unchanged: a picture that already has few enough colours is packed
// exactly.
#include <libimagequant.h>

#include "art.h"

void ReduceColours(Image& im, int maxColours, bool dither) {
  std::vector<uint8_t> rgba(im.px.size() * 4);
  for (size_t i = 0; i < im.px.size(); ++i) {
    rgba[i * 4 + 0] = ToByte(im.px[i].r);
    rgba[i * 4 + 1] = ToByte(im.px[i].g);
    rgba[i * 4 + 2] = ToByte(im.px[i].b);
    rgba[i * 4 + 3] = 255;
  }
  liq_attr* attr = liq_attr_create();
  if (!attr) throw ArtError{"libimagequant: out of memory"};
  liq_set_max_colors(attr, maxColours);
  liq_set_speed(attr, 1);
  liq_image* image = liq_image_create_rgba(attr, rgba.data(), im.width, im.height, 0.0);
  liq_result* result = nullptr;
  if (!image || liq_image_quantize(image, attr, &result) != LIQ_OK) {
    if (image) liq_image_destroy(image);
    liq_attr_destroy(attr);
    throw ArtError{"libimagequant could not reduce a picture"};
  }
  liq_set_dithering_level(result, dither ? 1.0f : 0.0f);
  std::vector<uint8_t> indices(im.px.size());
  liq_write_remapped_image(result, image, indices.data(), indices.size());
  const liq_palette* pal = liq_get_palette(result);
  for (size_t i = 0; i < im.px.size(); ++i) {
    const liq_color c = pal->entries[indices[i]];
    im.px[i] = {static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f, static_cast<float>(c.b) / 255.0f};
  }
  liq_result_destroy(result);
  liq_image_destroy(image);
  liq_attr_destroy(attr);
}
