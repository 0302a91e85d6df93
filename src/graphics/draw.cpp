#include "draw.h"

#include "platform/pc.h"

namespace {

constexpr std::uint16_t kSegmentSelect = 0x3CD;  // Tseng-style bank register
constexpr std::uint16_t kScreenWords = 32000;    // 64000 bytes of the 320x200 screen

// Linear offset of a pixel: the product of two 16-bit words can exceed one 64 KB window.
std::uint32_t LinearOffset(std::uint16_t x, std::uint16_t y) {
  return static_cast<std::uint32_t>(y) * ScreenWidth + x;
}

std::uint16_t Bank(std::uint32_t offset) {
  return static_cast<std::uint16_t>(offset >> 16);
}
std::uint16_t WindowAddress(std::uint32_t offset) {
  return static_cast<std::uint16_t>(offset);
}

// Sets window addresses from..to inclusive; to >= from.
void FillWindow(std::uint16_t from, std::uint16_t to, std::uint8_t colour) {
  for (std::uint32_t a = from; a <= to; ++a) {
    pc::PokeByte(pc::kVideoSegment, static_cast<std::uint16_t>(a), colour);
  }
}

}  // namespace

void SelectBank(std::uint16_t bank) {
  // The same bank for writing (low nibble) and reading (high nibble).
  pc::OutByte(kSegmentSelect, static_cast<std::uint8_t>(bank * 17));
}

void PutPixel(std::uint16_t x, std::uint16_t y, std::uint8_t colour) {
  const std::uint32_t offset = LinearOffset(x, y);
  SelectBank(Bank(offset));
  pc::PokeByte(pc::kVideoSegment, WindowAddress(offset), colour);
  SelectBank(0);
}

void PutPixelBios(std::uint16_t x, std::uint16_t y, std::uint8_t colour) {
  pc::Registers r;
  r.setAh(0x0C);  // write graphics pixel
  r.setAl(colour);
  r.cx = x;
  r.dx = y;
  pc::Intr(0x10, r);
}

void HLineInBank(std::uint16_t x1, std::uint16_t x2, std::uint16_t y, std::uint8_t colour) {
  if (x2 < x1) SwapWords(x1, x2);
  std::uint16_t address = static_cast<std::uint16_t>(y * ScreenWidth + x1);
  const std::uint32_t count = static_cast<std::uint32_t>(x2 - x1) + 1;
  for (std::uint32_t i = 0; i < count; ++i) {
    pc::PokeByte(pc::kVideoSegment, address, colour);
    ++address;  // stays inside the 64 KB window
  }
}

void HLine(std::uint16_t x1, std::uint16_t x2, std::uint16_t y, std::uint8_t colour) {
  if (x2 < x1) SwapWords(x1, x2);
  const std::uint32_t rowStart = static_cast<std::uint32_t>(y) * ScreenWidth;
  const std::uint32_t start = rowStart + x1;
  const std::uint32_t end = rowStart + x2;
  const std::uint8_t startBank = static_cast<std::uint8_t>(Bank(start));
  const std::uint8_t endBank = static_cast<std::uint8_t>(Bank(end));
  SelectBank(startBank);
  if (startBank == endBank) {
    FillWindow(WindowAddress(start), WindowAddress(end), colour);
  } else {
    // A line is shorter than a window, so it crosses at most one bank boundary.
    FillWindow(WindowAddress(start), 0xFFFF, colour);
    SelectBank(endBank);
    FillWindow(0, WindowAddress(end), colour);
  }
  SelectBank(0);
}

void VLine(std::uint16_t x, std::uint16_t y1, std::uint16_t y2, std::uint8_t colour) {
  if (y2 < y1) SwapWords(y1, y2);
  const std::uint16_t count = y1 != y2 ? static_cast<std::uint16_t>(y2 - y1) : 1;
  std::uint32_t offset = LinearOffset(x, y1);
  for (std::uint16_t i = 0; i < count; ++i) {
    SelectBank(Bank(offset));
    pc::PokeByte(pc::kVideoSegment, WindowAddress(offset), colour);
    offset += ScreenWidth;
  }
  SelectBank(0);
}

void Rectangle(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
               std::uint8_t colour) {
  const std::uint16_t right = static_cast<std::uint16_t>(x + w);
  const std::uint16_t bottom = static_cast<std::uint16_t>(y + h);
  HLine(x, right, y, colour);
  HLine(x, right, bottom, colour);  // draws the bottom corners the vertical lines stop short of
  VLine(x, y, bottom, colour);
  VLine(right, y, bottom, colour);
}

void FillBox(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
             std::uint8_t colour) {
  const std::uint16_t right = static_cast<std::uint16_t>(x + w);
  const std::uint16_t bottom = static_cast<std::uint16_t>(y + h);
  // Counted in 32 bits so that a box ending on row 65535 still ends.
  for (std::uint32_t r = y; r <= bottom; ++r) {
    HLine(x, right, static_cast<std::uint16_t>(r), colour);
  }
}

void PutPicture(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
                const std::uint8_t* pixels) {
  std::uint16_t dest = static_cast<std::uint16_t>(y * ScreenWidth + x);
  const std::uint16_t skip = static_cast<std::uint16_t>(ScreenWidth - w);
  for (std::uint16_t row = 0; row < h; ++row) {
    for (std::uint16_t col = 0; col < w; ++col) {
      pc::PokeByte(pc::kVideoSegment, dest, *pixels++);
      ++dest;
    }
    dest = static_cast<std::uint16_t>(dest + skip);
  }
}

void ClearScreen() {
  pc::FillVideoWords(0, 0, kScreenWords);
}

void SwapWords(std::uint16_t& a, std::uint16_t& b) {
  const std::uint16_t t = a;
  a = b;
  b = t;
}
