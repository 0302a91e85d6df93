// Drawing on the linear mode 13h screens, with the SVGA bank register at 3CDh.
#pragma once

#include <cstdint>

// Sixteen bits like the coordinates: a product y * ScreenWidth is computed as int, and narrowing
// it to 16 bits holds up to row 204 (65280), while 205 * 320 = 65600 would wrap to 64.
constexpr std::uint16_t ScreenWidth = 320;

void SelectBank(std::uint16_t bank);
void PutPixel(std::uint16_t x, std::uint16_t y, std::uint8_t colour);
void PutPixelBios(std::uint16_t x, std::uint16_t y, std::uint8_t colour);
void HLineInBank(std::uint16_t x1, std::uint16_t x2, std::uint16_t y, std::uint8_t colour);
void HLine(std::uint16_t x1, std::uint16_t x2, std::uint16_t y, std::uint8_t colour);
void VLine(std::uint16_t x, std::uint16_t y1, std::uint16_t y2, std::uint8_t colour);
void Rectangle(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
               std::uint8_t colour);
void FillBox(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
             std::uint8_t colour);
// No length travels with pixels; only w and h tell how much there is.
void PutPicture(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
                const std::uint8_t* pixels);
void ClearScreen();
void SwapWords(std::uint16_t& a, std::uint16_t& b);
