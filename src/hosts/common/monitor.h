// The monitor on the emulated VGA: the 320 x 200 picture that video memory,
// a start address and the DAC make, as 32-bit pixels in the byte order the
// host's screen takes. It converts a picture only when it differs from the one
// it converted last, so a host may look as often as its display refreshes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/machine.h"
#include "platform/vga.h"

namespace hosts {

enum class PixelOrder : std::uint8_t {
  kXrgb,       // each pixel the 32-bit value 0xFFRRGGBB (SDL's ARGB8888)
  kRgbaBytes,  // each pixel the bytes R, G, B, FFh in memory order (a canvas's ImageData)
};

class Monitor {
 public:
  static constexpr int kWidth = platform::kScreenWidth;
  static constexpr int kHeight = platform::kScreenHeight;

  explicit Monitor(PixelOrder order);

  // Looks at the card with the given start address: true when the picture
  // differs from the one converted last (then pixels() holds the new one).
  bool Update(const platform::Vga& vga, std::uint16_t start);
  // The next Update converts whatever it sees (the screen lost its picture).
  void Forget() { converted_ = false; }

  const std::vector<std::uint32_t>& pixels() const { return pixels_; }

 private:
  PixelOrder order_;
  bool converted_ = false;
  // The card, its change count and the start address at the last look.
  std::uint64_t lookedCard_ = 0;
  std::uint64_t lookedAt_ = 0;
  std::uint16_t lookedStart_ = 0;
  std::vector<std::uint8_t> indices_;
  std::vector<std::uint8_t> shownIndices_;
  std::array<std::uint32_t, 256> lut_{};
  std::array<std::uint32_t, 256> shownLut_{};
  std::vector<std::uint32_t> pixels_;
};

}  // namespace hosts
