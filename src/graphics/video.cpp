#include "video.h"

#include <array>

#include "platform/pc.h"

namespace {

constexpr std::uint16_t kSequencerData = 0x3C5;
constexpr std::uint16_t kCrtcIndex = 0x3D4;
constexpr std::uint16_t kCrtcData = 0x3D5;
constexpr std::uint16_t kInputStatus1 = 0x3DA;
constexpr std::uint8_t kVerticalRetrace = 0x08;

constexpr std::uint8_t kMemoryMode = 0x04;
constexpr std::uint8_t kStartHigh = 0x0C;
constexpr std::uint8_t kStartLow = 0x0D;
constexpr std::uint8_t kUnderlineLocation = 0x14;
constexpr std::uint8_t kModeControl = 0x17;

constexpr std::uint16_t kVideoMemoryBytes = 64000;  // the whole 320x200 screen of mode 13h

// One 16-bit write sets an indexed register: index in the low byte, value in the high byte.
void WriteIndexed(std::uint16_t port, std::uint8_t index, std::uint8_t value) {
  pc::OutWord(port, static_cast<std::uint16_t>(value << 8 | index));
}

bool InRetrace() {
  return (pc::InByte(kInputStatus1) & kVerticalRetrace) != 0;
}

}  // namespace

std::uint8_t DrawPage = 0;
std::uint8_t ShownPage = 0;
std::uint16_t PageOffset = 0;

void SetVideoMode(std::uint16_t mode) {
  pc::Registers r;
  r.ax = mode;  // AH = 00h: set video mode, AL = the mode
  pc::Intr(0x10, r);
}

void SetTextMode() {
  SetVideoMode(0x0003);
}

void WaitRetrace() {
  while (!InRetrace()) {
  }
}

void InitModeX() {
  SetVideoMode(0x13);
  // Memory Mode: chain-4 and odd/even off, so each plane is addressed on its own.
  pc::OutByte(kSequencerIndex, kMemoryMode);
  pc::OutByte(kSequencerData, 0x06);
  // Doubleword addressing off, byte addressing on: the CRTC scans plane bytes in order.
  pc::OutByte(kCrtcIndex, kUnderlineLocation);
  pc::OutByte(kCrtcData, 0x00);
  pc::OutByte(kCrtcIndex, kModeControl);
  pc::OutByte(kCrtcData, 0xE3);
  // Mode 13h cleared memory in its chained layout only; both pages must start blank.
  ClearVideoMemory();
  SetDrawPage(0);
  ShowPage(0);
}

void SetDrawPage(std::uint8_t page) {
  DrawPage = page;
  PageOffset = static_cast<std::uint16_t>(page * kPageSize);
}

void ShowPage(std::uint8_t page) {
  ShownPage = page;
  // Change the start address while the frame is being displayed; the CRTC takes it
  // over at the next retrace, and once that has begun the old page is free to draw on.
  while (InRetrace()) {
  }
  SetStartAddress(static_cast<std::uint16_t>(page * kPageSize));
  while (!InRetrace()) {
  }
}

void SetStartAddress(std::uint16_t address) {
  WriteIndexed(kCrtcIndex, kStartHigh, static_cast<std::uint8_t>(address >> 8));
  WriteIndexed(kCrtcIndex, kStartLow, static_cast<std::uint8_t>(address));
}

void ClearDrawPage() {
  WriteIndexed(kSequencerIndex, kMapMask, 0x0F);
  const std::uint16_t start = static_cast<std::uint16_t>(DrawPage * kPageSize);
  pc::FillVideoWords(start, 0, kPageSize / 2);
}

void ClearVideoMemory() {
  WriteIndexed(kSequencerIndex, kMapMask, 0x0F);
  // Byte by byte as ever, in one call.
  static const std::array<std::uint8_t, kVideoMemoryBytes> kBlack{};
  pc::PokeVideoBytes(0, kBlack.data(), kBlack.size());
}

void PutPixelX(std::uint16_t x, std::uint16_t y, std::uint8_t colour) {
  // The Map Mask for the pixel's plane, then the pixel: one call.
  const pc::VideoPoint p = PixelX(x, y, colour);
  pc::OutWordThenPokeVideo(kSequencerIndex, p.mapMaskWord, p.offset, p.value);
}

void PutPixelsX(const pc::VideoPoint* pixels, std::size_t n) {
  pc::PokeVideoPoints(pixels, n);
}

void ResetVideoState() {
  DrawPage = 0;
  ShownPage = 0;
  PageOffset = 0;
}
