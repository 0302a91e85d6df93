// BIOS video modes, the vertical retrace, and the two-page unchained 320x200
// layout of play (Mode X): plane x mod 4, address y*80 + x div 4 in its page.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc.h"

constexpr std::uint16_t kPageSize = 16000;  // bytes per plane and page
constexpr std::uint16_t kBytesPerRow = 80;  // per plane: 320 pixels over four planes
// The Sequencer's index port and its Map Mask register: which planes a write reaches.
constexpr std::uint16_t kSequencerIndex = 0x3C4;
constexpr std::uint8_t kMapMask = 0x02;

extern std::uint8_t DrawPage;
extern std::uint8_t ShownPage;
extern std::uint16_t PageOffset;

void SetVideoMode(std::uint16_t mode);
void SetTextMode();
void WaitRetrace();
void InitModeX();
void SetDrawPage(std::uint8_t page);
void ShowPage(std::uint8_t page);
void SetStartAddress(std::uint16_t address);
void ClearDrawPage();
void ClearVideoMemory();
void PutPixelX(std::uint16_t x, std::uint16_t y, std::uint8_t colour);
// The Map Mask word and the byte PutPixelX writes for a pixel of the draw page
// (as the page is now); inline, so that it is made in place in the caller's list.
inline pc::VideoPoint PixelX(std::uint16_t x, std::uint16_t y, std::uint8_t colour) {
  return {static_cast<std::uint16_t>((1 << (x & 3)) << 8 | kMapMask),
          static_cast<std::uint16_t>(y * kBytesPerRow + x / 4 + PageOffset), colour};
}
// n such pixels put in turn, as n PutPixelX calls.
void PutPixelsX(const pc::VideoPoint* pixels, std::size_t n);

void ResetVideoState();
