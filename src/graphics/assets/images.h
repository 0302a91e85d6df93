// The built-in pictures, palettes and font. Each picture record is a header
// (width, height: 16-bit little-endian) followed by its pixels row by row.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t kImageHeaderSize = 4;
constexpr std::size_t kPaletteSize = 768;  // 256 entries of red, green, blue, 8 bits each

constexpr std::size_t kTitleWidth = 256, kTitleHeight = 160;
constexpr std::size_t kTileSize = 20, kTileCount = 3;
constexpr std::size_t kSpriteSize = 9, kSpriteCount = 7;

// The title picture, with TitlePalette right after its last pixel byte.
extern const std::uint8_t
    TitlePicture[kImageHeaderSize + kTitleWidth * kTitleHeight + kPaletteSize];
// Three 20x20 tiles stacked: solid rock, intact target, damaged target.
extern const std::uint8_t TileImages[kImageHeaderSize + kTileSize * kTileSize * kTileCount];
// Seven 9x9 helicopter pictures stacked: straight, left, right, four crash frames.
extern const std::uint8_t SpriteImages[kImageHeaderSize + kSpriteSize * kSpriteSize * kSpriteCount];

extern const std::uint8_t GamePalette[kPaletteSize];
// The font's glyphs: the DOS program's 45, and four more for English.
constexpr std::size_t kFontGlyphs = 49;
extern const std::uint8_t BitmapFont[kFontGlyphs * 5];

inline std::uint16_t ImageWidth(const std::uint8_t* record) {
  return static_cast<std::uint16_t>(record[0] | record[1] << 8);
}
inline std::uint16_t ImageHeight(const std::uint8_t* record) {
  return static_cast<std::uint16_t>(record[2] | record[3] << 8);
}
inline const std::uint8_t* ImagePixels(const std::uint8_t* record) {
  return record + kImageHeaderSize;
}
inline const std::uint8_t* TitlePalette() {
  return ImagePixels(TitlePicture) + kTitleWidth * kTitleHeight;
}
