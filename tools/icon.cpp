// Makes the desktop icons from the game's own art at build time: the
// helicopter as it flies straight, in the game palette, enlarged by the
// largest whole factor that fits, centred on a clear square.
//
//   rotorflug-icon OUT_DIR SIZE...
//
// writes OUT_DIR/SIZExSIZE/apps/rotorflug.png (RGBA) for each SIZE.
#include <png.h>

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
std::vector<png_byte> Icon(int size) {
  std::vector<png_byte> rgba(static_cast<std::size_t>(size) * size * 4, 0);
  const int factor = size / kMinSize;
  const int offset = (size - factor * kMinSize) / 2;
  const std::uint8_t* sprite = ImagePixels(SpriteImages);
  for (int y = 0; y < factor * kMinSize; ++y) {
    for (int x = 0; x < factor * kMinSize; ++x) {
      std::uint8_t v = sprite[(y / factor) * kMinSize + x / factor];
      if (v == 0) continue;
      png_byte* p = &rgba[(static_cast<std::size_t>(y + offset) * size + x + offset) * 4];
      for (int c = 0; c < 3; ++c) p[c] = GamePalette[v * 3 + c];
      p[3] = 255;
    }
  }
  return rgba;
}

bool WriteIcon(const std::filesystem::path& path, int size) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::cerr << "rotorflug-icon: cannot write " << path.string() << ": " << std::strerror(errno)
              << "\n";
    return false;
  }
  bool ok = Encode(f, size, Icon(size));
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::cerr << "rotorflug-icon: cannot write " << path.string() << "\n";
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: rotorflug-icon OUT_DIR SIZE...\n";
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    char* end = nullptr;
    long size = std::strtol(argv[i], &end, 10);
    if (*end != '\0' || size < kMinSize || size > kMaxSize) {
      std::cerr << "rotorflug-icon: size " << argv[i] << " is not " << kMinSize << " to "
                << kMaxSize << "\n";
      return 2;
    }
    std::string dir = std::to_string(size) + "x" + std::to_string(size);
    if (!WriteIcon(std::filesystem::path(argv[1]) / dir / "apps" / "rotorflug.png",
                   static_cast<int>(size))) {
      return 1;
    }
  }
  return 0;
}
