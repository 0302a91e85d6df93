// Renders the built-in art through the game's own drawing code on the emulated
// PC, for judging it as a player will see it:
//
//   rotorflug-contact-sheet OUT_DIR [SCALE]
//
// title_wipe.png      the title after the white wipe, before the fade-in
// title_fade_KK.png   the title at fade-in steps k = 0, 8, 16, 32, 48, 63
// playfield.png       rock, intact and damaged targets, the seven helicopter
//                     pictures over the star field, in Mode X with the game palette
// Each screen is 320 x 200, enlarged SCALE times (3 unless given) with square pixels.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "graphics/assets/images.h"
#include "graphics/draw.h"
#include "graphics/palette.h"
#include "graphics/video.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "runtime/conversions.h"

namespace {

int scale = 3;

bool WritePng(const std::string& path, const platform::Picture& rgb) {
  const int w = platform::kScreenWidth * scale, h = platform::kScreenHeight * scale;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t src = (static_cast<std::size_t>(y / scale) * platform::kScreenWidth +
                               static_cast<std::size_t>(x / scale)) *
                              3;
      for (int c = 0; c < 3; ++c) row[static_cast<std::size_t>(x) * 3 + c] = rgb[src + c];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

void Snapshot(platform::Machine& machine, std::uint16_t start, const std::string& path) {
  platform::Picture rgb;
  machine.vga().RenderPicture(start, rgb);
  if (!WritePng(path, rgb)) {
    std::cerr << "rotorflug-contact-sheet: cannot write " << path << "\n";
    std::exit(1);
  }
  std::cout << path << "\n";
}

// The title fade-in's colour at step k for a stored component c.
std::uint8_t FadeIn(std::uint8_t c, int k) {
  return static_cast<std::uint8_t>(
      RoundToInt(static_cast<Real>(c) / 256 * k + static_cast<Real>(63 - k) / 63 * 63));
}

void TitleSheets(platform::Machine& machine, const std::string& dir) {
  SetVideoMode(0x13);
  SelectBank(0);
  for (int i = 1; i < 256; ++i) SetDacEntry(static_cast<std::uint8_t>(i), 63, 63, 63);
  SetDacEntry(0, 0, 0, 0);
  ClearScreen();
  // The white wipe leaves the frame in colour 1 except its leftmost column.
  for (std::uint16_t y = 0; y < kTitleHeight; ++y)
    for (std::uint16_t x = 1; x < kTitleWidth; ++x)
      pc::PokeByte(0xA000, static_cast<std::uint16_t>((20 + y) * ScreenWidth + 32 + x), 1);
  PutPicture(32, 20, kTitleWidth, kTitleHeight, ImagePixels(TitlePicture));
  Snapshot(machine, 0, dir + "/title_wipe.png");
  const std::uint8_t* palette = TitlePalette();
  for (int k : {0, 8, 16, 32, 48, 63}) {
    for (int i = 1; i < 256; ++i)
      SetDacEntry(static_cast<std::uint8_t>(i), FadeIn(palette[3 * i], k),
                  FadeIn(palette[3 * i + 1], k), FadeIn(palette[3 * i + 2], k));
    char name[32];
    std::snprintf(name, sizeof name, "/title_fade_%02d.png", k);
    Snapshot(machine, 0, dir + name);
  }
}

void DrawTileAt(int x0, int y0, int code) {
  const std::uint8_t* tile = ImagePixels(TileImages) + 400 * (code - 1);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      PutPixelX(static_cast<std::uint16_t>(x0 + x), static_cast<std::uint16_t>(y0 + y),
                tile[y * 20 + x]);
}

void DrawSpriteAt(int x0, int y0, int picture) {
  const std::uint8_t* sprite = ImagePixels(SpriteImages) + 81 * (picture - 1);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x)
      if (std::uint8_t c = sprite[y * 9 + x])
        PutPixelX(static_cast<std::uint16_t>(x0 + x), static_cast<std::uint16_t>(y0 + y), c);
}

void PlayfieldSheet(platform::Machine& machine, const std::string& dir) {
  InitModeX();
  LoadGamePalette();
  SetDrawPage(0);
  ClearDrawPage();
  // A star per row, the columns scattered as the game's ring scatters them.
  std::uint32_t seed = 12345;
  for (std::uint16_t y = 0; y < 200; ++y) {
    seed = seed * 1103515245u + 12345u;
    const std::uint16_t x = static_cast<std::uint16_t>((seed >> 16) % 320);
    PutPixelX(x, y, static_cast<std::uint8_t>(128 + x % 8));
  }
  // A canyon of rock with targets set into its walls, as a level shows it.
  static const char* const kMap[] = {
      "1111111111111111", "1111121111131111", "1111........1111", "111..........211",
      "12............11", "11.............1", "1...............", "11..............",
  };
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 16; ++c)
      if (kMap[r][c] != '.') DrawTileAt(20 * c, 20 * r, kMap[r][c] - '0');
  // The seven helicopter pictures along the bottom, where the helicopter flies.
  for (int k = 1; k <= 7; ++k) DrawSpriteAt(28 + 36 * (k - 1), 184, k);
  // And one flying straight up the canyon with a shot ahead of it.
  DrawSpriteAt(156, 150, 1);
  for (int i = 0; i < 4; ++i)
    PutPixelX(160, static_cast<std::uint16_t>(120 + i), static_cast<std::uint8_t>(107 + i));
  Snapshot(machine, PageOffset, dir + "/playfield.png");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: rotorflug-contact-sheet OUT_DIR [SCALE]\n";
    return 2;
  }
  if (argc == 3) scale = std::atoi(argv[2]);
  if (scale < 1 || scale > 8) scale = 3;
  platform::Machine machine;
  pc::Attach(&machine);
  TitleSheets(machine, argv[1]);
  PlayfieldSheet(machine, argv[1]);
  pc::Attach(nullptr);
  return 0;
}
