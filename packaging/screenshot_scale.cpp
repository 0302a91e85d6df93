// Enlarges a screenshot of the game by whole factors across and down, each
// pixel a block of pixels: 5 x 6 makes 320 x 200 the 1600 x 1200 of a 4:3
// monitor, as the window shows it.
//
//   rotorflug-screenshot-scale IN.png OUT.png ACROSS DOWN
#include <png.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kMaxFactor = 16;

int Factor(const char* text) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  return *end == '\0' && value >= 1 && value <= kMaxFactor ? static_cast<int>(value) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int across = argc == 5 ? Factor(argv[3]) : 0;
  const int down = argc == 5 ? Factor(argv[4]) : 0;
  if (across == 0 || down == 0) {
    std::cerr << "usage: rotorflug-screenshot-scale IN.png OUT.png ACROSS DOWN (1 to " << kMaxFactor
              << ")\n";
    return 2;
  }
  png_image in{};
  in.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&in, argv[1])) {
    std::cerr << "rotorflug-screenshot-scale: " << argv[1] << ": " << in.message << "\n";
    return 1;
  }
  in.format = PNG_FORMAT_RGB;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(in));
  if (!png_image_finish_read(&in, nullptr, pixels.data(), 0, nullptr)) {
    std::cerr << "rotorflug-screenshot-scale: " << argv[1] << ": " << in.message << "\n";
    return 1;
  }

  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.format = PNG_FORMAT_RGB;
  out.width = in.width * across;
  out.height = in.height * down;
  std::vector<png_byte> scaled(PNG_IMAGE_SIZE(out));
  for (png_uint_32 y = 0; y < out.height; ++y) {
    const png_byte* from = &pixels[(y / down) * in.width * 3];
    png_byte* to = &scaled[y * out.width * 3];
    for (png_uint_32 x = 0; x < out.width; ++x) {
      for (int c = 0; c < 3; ++c) to[x * 3 + c] = from[(x / across) * 3 + c];
    }
  }
  // The simplified writer stores no time, so the same picture gives the same file.
  if (!png_image_write_to_file(&out, argv[2], 0, scaled.data(), 0, nullptr)) {
    std::cerr << "rotorflug-screenshot-scale: " << argv[2] << ": " << out.message << "\n";
    return 1;
  }
  return 0;
}
