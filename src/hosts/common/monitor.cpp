/*
 * Turns the card's picture into 32-bit pixels, skipping work in two stages: an unchanged card,
 * change count and start address end Update at once; otherwise colour table and indices are
 * rebuilt and compared with those last converted.
 */
#include "monitor.h"

namespace hosts {

Monitor::Monitor(PixelOrder order)
    : order_(order),
      indices_(kWidth * kHeight),
      shownIndices_(kWidth * kHeight),
      pixels_(kWidth * kHeight) {}

bool Monitor::Update(const platform::Vga& vga, std::uint16_t start) {
  // Nothing written to the card since: the same picture, not even looked at.
  if (converted_ && vga.card() == lookedCard_ && vga.changes() == lookedAt_ &&
      start == lookedStart_) {
    return false;
  }
  // Noted before the comparison below, so writes that left the picture the same are not rendered
  // again next time.
  lookedCard_ = vga.card();
  lookedAt_ = vga.changes();
  lookedStart_ = start;
  for (int i = 0; i < 256; ++i) {
    const platform::Rgb6& c = vga.dac(i);
    std::uint32_t r = platform::Vga::Expand6To8(c[0]);
    std::uint32_t g = platform::Vga::Expand6To8(c[1]);
    std::uint32_t b = platform::Vga::Expand6To8(c[2]);
    lut_[static_cast<std::size_t>(i)] = order_ == PixelOrder::kXrgb
                                            ? 0xFF000000u | r << 16 | g << 8 | b
                                            : 0xFF000000u | b << 16 | g << 8 | r;  // little-endian
  }
  vga.RenderIndices(start, indices_.data());
  if (converted_ && indices_ == shownIndices_ && lut_ == shownLut_) return false;
  for (std::size_t i = 0; i < indices_.size(); ++i) pixels_[i] = lut_[indices_[i]];
  // The swap saves a copy; indices_ is only scratch for the next render.
  shownIndices_.swap(indices_);
  shownLut_ = lut_;
  converted_ = true;
  return true;
}

}  // namespace hosts
