// Makes the desktop icons from the game's own art at build time: the
// helicopter as it flies straight, in the game palette, enlarged by the
// largest whole factor that fits, centred on a clear square.
//
//   rotorflug-icon OUT_DIR SIZE...
//   rotorflug-icon --maskable OUT_DIR SIZE...
//
// writes OUT_DIR/SIZExSIZE/apps/rotorflug.png (RGBA) for each SIZE; with
// --maskable OUT_DIR/SIZExSIZE/apps/rotorflug-maskable.png instead: opaque
// black, the helicopter whole inside the centred circle of 80 % of the width
// that every mask a launcher cuts leaves (the page's installed icon).
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "graphics/assets/images.h"

namespace {

constexpr int kMinSize = static_cast<int>(kSpriteSize);
constexpr int kMaxSize = 1024;

// Kept apart from WriteIcon so that no object with a destructor lives across setjmp.
bool Encode(std::FILE* f, int size, const std::vector<png_byte>& rgba) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y)
    png_write_row(png, rgba.data() + static_cast<std::size_t>(y) * size * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The straight helicopter (the first of the seven pictures); index 0 is clear,
// as the game draws it.
// The sprite's opaque pixels into `rgba` (`size` square), each a block of
// `factor` x `factor`, the sprite's corner at `left`, `top`.
void DrawHelicopter(std::vector<png_byte>& rgba, int size, int factor, int left, int top) {
  const std::uint8_t* sprite = ImagePixels(SpriteImages);
  for (int y = 0; y < factor * kMinSize; ++y) {
    for (int x = 0; x < factor * kMinSize; ++x) {
      std::uint8_t v = sprite[(y / factor) * kMinSize + x / factor];
      if (v == 0) continue;
      png_byte* p = &rgba[(static_cast<std::size_t>(y + top) * size + x + left) * 4];
      for (int c = 0; c < 3; ++c) p[c] = GamePalette[v * 3 + c];
      p[3] = 255;
    }
  }
}

std::vector<png_byte> Icon(int size) {
  std::vector<png_byte> rgba(static_cast<std::size_t>(size) * size * 4, 0);
  const int factor = size / kMinSize;
  const int offset = (size - factor * kMinSize) / 2;
  DrawHelicopter(rgba, size, factor, offset, offset);
  return rgba;
}

// The helicopter's opaque pixels: columns [x0, x1), rows [y0, y1) of the sprite.
struct Extent {
  int x0 = kMinSize, y0 = kMinSize, x1 = 0, y1 = 0;
};

Extent HelicopterExtent() {
  Extent e;
  const std::uint8_t* sprite = ImagePixels(SpriteImages);
  for (int y = 0; y < kMinSize; ++y) {
    for (int x = 0; x < kMinSize; ++x) {
      if (sprite[y * kMinSize + x] == 0) continue;
      e.x0 = std::min(e.x0, x);
      e.y0 = std::min(e.y0, y);
      e.x1 = std::max(e.x1, x + 1);
      e.y1 = std::max(e.y1, y + 1);
    }
  }
  return e;
}

// Whether every opaque sprite pixel, enlarged `factor` times with its corner
// at `left`, `top`, lies inside the circle of the safe zone.
bool InsideSafeZone(int size, int factor, int left, int top) {
  const std::uint8_t* sprite = ImagePixels(SpriteImages);
  const double centre = size / 2.0, radius = 0.4 * size;
  for (int y = 0; y < kMinSize; ++y) {
    for (int x = 0; x < kMinSize; ++x) {
      if (sprite[y * kMinSize + x] == 0) continue;
      for (int cy = 0; cy <= 1; ++cy) {
        for (int cx = 0; cx <= 1; ++cx) {
          double dx = left + (x + cx) * factor - centre, dy = top + (y + cy) * factor - centre;
          if (dx * dx + dy * dy > radius * radius) return false;
        }
      }
    }
  }
  return true;
}

// The maskable icon: the theme's black everywhere, the helicopter centred by
// its own extent and enlarged by the largest whole factor that keeps it in
// the safe zone.
std::vector<png_byte> MaskableIcon(int size) {
  std::vector<png_byte> rgba(static_cast<std::size_t>(size) * size * 4, 0);
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  const Extent e = HelicopterExtent();
  auto leftFor = [&](int f) { return (size - f * (e.x1 - e.x0)) / 2 - f * e.x0; };
  auto topFor = [&](int f) { return (size - f * (e.y1 - e.y0)) / 2 - f * e.y0; };
  int factor = size / kMinSize;
  while (factor > 1 && !InsideSafeZone(size, factor, leftFor(factor), topFor(factor))) --factor;
  DrawHelicopter(rgba, size, factor, leftFor(factor), topFor(factor));
  return rgba;
}

bool WriteIcon(const std::filesystem::path& path, int size, bool maskable) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::cerr << "rotorflug-icon: cannot write " << path.string() << ": " << std::strerror(errno)
              << "\n";
    return false;
  }
  bool ok = Encode(f, size, maskable ? MaskableIcon(size) : Icon(size));
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::cerr << "rotorflug-icon: cannot write " << path.string() << "\n";
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const bool maskable = argc > 1 && std::strcmp(argv[1], "--maskable") == 0;
  const int first = maskable ? 2 : 1;
  if (argc < first + 2) {
    std::cerr << "usage: rotorflug-icon [--maskable] OUT_DIR SIZE...\n";
    return 2;
  }
  for (int i = first + 1; i < argc; ++i) {
    char* end = nullptr;
    long size = std::strtol(argv[i], &end, 10);
    if (*end != '\0' || size < kMinSize || size > kMaxSize) {
      std::cerr << "rotorflug-icon: size " << argv[i] << " is not " << kMinSize << " to "
                << kMaxSize << "\n";
      return 2;
    }
    std::string dir = std::to_string(size) + "x" + std::to_string(size);
    const char* name = maskable ? "rotorflug-maskable.png" : "rotorflug.png";
    if (!WriteIcon(std::filesystem::path(argv[first]) / dir / "apps" / name, static_cast<int>(size),
                   maskable)) {
      return 1;
    }
  }
  return 0;
}
