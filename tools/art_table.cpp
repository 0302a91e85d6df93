// Turns the game's art sources into C++ tables at build time.
//
//   rotorflug-art-table picture NAME WIDTH HEIGHT IN.png OUT.cpp [--with-palette]
//     an indexed PNG of exactly WIDTH x HEIGHT becomes the record NAME: width and
//     height (16-bit little-endian), the pixel indices row by row and, with
//     --with-palette, the PNG's own 256-entry palette right after the last pixel.
//   rotorflug-art-table palette NAME IN.txt OUT.cpp
//     a text palette ("index red green blue" per line, # starts a comment, all 256
//     entries given once) becomes a 768-byte table NAME.
#include <png.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct IndexedImage {
  unsigned width = 0, height = 0;
  std::vector<std::uint8_t> pixels;         // one palette index per pixel
  std::array<std::uint8_t, 768> palette{};  // entries beyond the PNG's PLTE stay black
};

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "rotorflug-art-table: " << message << "\n";
  std::exit(1);
}

IndexedImage ReadIndexedPng(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) Fail(path + ": " + std::strerror(errno));
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) Fail("out of memory");
  if (setjmp(png_jmpbuf(png))) {
    std::fclose(file);
    Fail(path + ": not a readable PNG");
  }
  png_init_io(png, file);
  png_read_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE)
    Fail(path + ": must be an indexed (palette) PNG");
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
    Fail(path + ": interlaced PNGs are not supported");
  if (png_get_bit_depth(png, info) < 8) png_set_packing(png);  // one byte per index
  png_read_update_info(png, info);

  IndexedImage image;
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  png_colorp plte = nullptr;
  int entries = 0;
  png_get_PLTE(png, info, &plte, &entries);
  for (int i = 0; i < entries && i < 256; ++i) {
    image.palette[3 * i] = plte[i].red;
    image.palette[3 * i + 1] = plte[i].green;
    image.palette[3 * i + 2] = plte[i].blue;
  }
  image.pixels.resize(std::size_t{image.width} * image.height);
  std::vector<png_bytep> rows(image.height);
  for (unsigned y = 0; y < image.height; ++y) rows[y] = &image.pixels[std::size_t{y} * image.width];
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  for (std::uint8_t p : image.pixels)
    if (p >= entries) Fail(path + ": a pixel uses index " + std::to_string(p) + " beyond PLTE");
  return image;
}

std::array<std::uint8_t, 768> ReadTextPalette(const std::string& path) {
  std::ifstream in(path);
  if (!in) Fail(path + ": " + std::strerror(errno));
  std::array<std::uint8_t, 768> palette{};
  std::array<bool, 256> seen{};
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    long index, r, g, b;
    if (!(fields >> index)) continue;  // blank or comment line
    std::string rest;
    if (!(fields >> r >> g >> b) || (fields >> rest) || index < 0 || index > 255 || r < 0 ||
        r > 255 || g < 0 || g > 255 || b < 0 || b > 255)
      Fail(path + ":" + std::to_string(number) + ": expected \"index red green blue\", 0..255");
    if (seen[index]) Fail(path + ":" + std::to_string(number) + ": entry given twice");
    seen[index] = true;
    palette[3 * index] = static_cast<std::uint8_t>(r);
    palette[3 * index + 1] = static_cast<std::uint8_t>(g);
    palette[3 * index + 2] = static_cast<std::uint8_t>(b);
  }
  for (int i = 0; i < 256; ++i)
    if (!seen[i]) Fail(path + ": entry " + std::to_string(i) + " is missing");
  return palette;
}

// The table takes its bound from the declaration in images.h; the assertion
// catches a source whose size no longer matches it.
void WriteTable(const std::string& path, const std::string& source, const std::string& name,
                const std::vector<std::uint8_t>& bytes) {
  std::ostringstream out;
  out << "// Made at build time from " << source << " by rotorflug-art-table; edit the source.\n"
      << "#include \"graphics/assets/images.h\"\n\n"
      << "const std::uint8_t " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << (i % 20 == 0 ? "\n    " : " ") << int{bytes[i]} << ",";
  }
  out << "\n};\n"
      << "static_assert(sizeof(" << name << ") == " << bytes.size() << ");\n";
  // Write to a temporary and rename, so an interrupted build leaves no half table.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file.flush()) Fail(temporary + ": cannot write");
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) Fail(path + ": " + std::strerror(errno));
}

std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

unsigned ParseSize(const char* text) {
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, 10);
  if (!*text || *end || v == 0 || v > 65535) Fail(std::string("bad size ") + text);
  return static_cast<unsigned>(v);
}

int Usage() {
  std::cerr << "usage: rotorflug-art-table picture NAME WIDTH HEIGHT IN.png OUT.cpp "
               "[--with-palette]\n"
               "       rotorflug-art-table palette NAME IN.txt OUT.cpp\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  if (mode == "palette" && argc == 5) {
    auto palette = ReadTextPalette(argv[3]);
    WriteTable(argv[4], BaseName(argv[3]), argv[2],
               std::vector<std::uint8_t>(palette.begin(), palette.end()));
    return 0;
  }
  if (mode == "picture" && (argc == 7 || argc == 8)) {
    const bool withPalette = argc == 8;
    if (withPalette && std::string(argv[7]) != "--with-palette") return Usage();
    const unsigned width = ParseSize(argv[3]), height = ParseSize(argv[4]);
    IndexedImage image = ReadIndexedPng(argv[5]);
    if (image.width != width || image.height != height)
      Fail(std::string(argv[5]) + ": is " + std::to_string(image.width) + "x" +
           std::to_string(image.height) + ", must be " + std::to_string(width) + "x" +
           std::to_string(height));
    std::vector<std::uint8_t> bytes = {
        static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
        static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8)};
    bytes.insert(bytes.end(), image.pixels.begin(), image.pixels.end());
    if (withPalette) bytes.insert(bytes.end(), image.palette.begin(), image.palette.end());
    WriteTable(argv[6], BaseName(argv[5]), argv[2], bytes);
    return 0;
  }
  return Usage();
}
