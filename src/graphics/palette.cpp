#include "palette.h"

#include "graphics/assets/images.h"
#include "platform/pc.h"

namespace {
constexpr std::uint16_t kDacWriteIndex = 0x3C8;
constexpr std::uint16_t kDacData = 0x3C9;
}  // namespace

void SetDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  pc::OutByte(kDacWriteIndex, index);
  pc::OutByte(kDacData, red);
  pc::OutByte(kDacData, green);
  pc::OutByte(kDacData, blue);
}

void LoadGamePalette() {
  // The palette is stored with 8-bit components; the DAC takes the upper six bits.
  // Each entry gets its own index write, so a DAC that lost count cannot shift colours.
  for (int i = 0; i < 256; ++i) {
    pc::OutByte(kDacWriteIndex, static_cast<std::uint8_t>(i));
    for (int k = 0; k < 3; ++k) {
      pc::OutByte(kDacData, static_cast<std::uint8_t>(GamePalette[3 * i + k] >> 2));
    }
  }
}
