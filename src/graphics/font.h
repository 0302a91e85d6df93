// The built-in 5x8 font: capitals, umlauts, sharp s, digits and , . - ! ?,
// in English also ' : ( )
#pragma once

#include <cstdint>
#include <string_view>

// Each character takes a cell this wide: the glyph and a blank column.
constexpr std::uint16_t kTextCellWidth = 6;

// The glyph of a code page 437 character after upper-casing, or -1 when it
// has none in the language the game runs in.
int GlyphIndex(std::uint8_t character);
void DrawChar(std::uint8_t character, std::uint16_t x, std::uint16_t y, std::uint8_t colour);
void DrawText(std::string_view text, std::uint16_t x, std::uint16_t y, std::uint8_t colour);
