/*
 * Decodes the PNG built into the program to RGBA bytes with libpng's simplified API, giving an
 * empty vector on failure.
 */
#include "window_icon.h"

#include <png.h>

#include "hosts/desktop/embedded_file.h"

ROTORFLUG_EMBED_FILE(rotorflug_window_icon, ROTORFLUG_WINDOW_ICON);

namespace desktop {

std::vector<std::uint8_t> WindowIconPixels() {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const auto png = EmbeddedBytes(rotorflug_window_icon, rotorflug_window_icon_end);
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    return {};
  }
  image.format = PNG_FORMAT_RGBA;
  // Leaving between begin and finish means freeing the image here; png_image_finish_read frees it
  // itself, whether it succeeds or not.
  if (image.width != kWindowIconSize || image.height != kWindowIconSize) {
    png_image_free(&image);
    return {};
  }
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
  return rgba;
}

}  // namespace desktop
