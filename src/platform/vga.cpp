/*
 * Holds the card's registers, palette and video memory and draws the picture from them. A mode set
 * fills the Sequencer and CRTC registers and then derives from them the way a CPU write takes, so
 * the write paths test one derived kind and not the registers. The four planes of an address lie
 * side by side in memory, which lets a fill or a picture row be one block operation. Rendering
 * only reads this state, and a text mode renders as black.
 */
#include "vga.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform {

Vga::Vga() : Vga(std::vector<VideoByte>{}) {}

void Vga::PowerOn() {
  // Taken out first, because the assignment below replaces every member; the new card gets the
  // same allocation back, but a number of its own.
  std::vector<VideoByte> memory = std::move(memory_);
  *this = Vga(std::move(memory));
}

Vga::Vga(std::vector<VideoByte>&& memory) : memory_(std::move(memory)) {
  // Atomic, so that cards made on different threads still get different numbers; the first is 1.
  static std::atomic<std::uint64_t> cards{0};
  card_ = ++cards;
  memory_.assign(kMemorySize, VideoByte{0});  // within the capacity it has: no new allocation
  SetMode(0x03);
}

void Vga::FillCpu16(std::uint16_t offset, std::uint16_t value, std::size_t n) {
  ++changes_;
  const auto low = static_cast<std::uint8_t>(value), high = static_cast<std::uint8_t>(value >> 8);
  // The words lie in one 64 KiB bank: with all planes enabled, their
  // addresses' planes are 8n bytes side by side; in chain-4, 2n.
  const std::size_t linear = writeBase_ + offset;
  // With both bytes equal the word order no longer matters and one memset does: 100 words of 0505h
  // in all planes are 800 bytes of 05h.
  if (low == high && writeKind_ == WriteKind::kAllPlanes) {
    std::memset(AddressAt(linear), low, 8 * n);
    return;
  }
  // Chained, each byte goes to the plane its address names, so a Map Mask with a bit off would
  // leave gaps; that case takes the loop below.
  if (low == high && writeKind_ == WriteKind::kChain4 && mapMask_ == 0x0F) {
    std::memset(&memory_[linear & (kMemorySize - 1)], low, 2 * n);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) WriteCpu16(static_cast<std::uint16_t>(offset + 2 * i), value);
}

void Vga::SetMode(std::uint8_t mode, bool clearScreen) {
  ++changes_;
  mode_ = mode;
  graphics_ = (mode == 0x13);
  if (graphics_ && clearScreen) {
    // Chained, the screen's bytes are the first addresses of every plane.
    std::fill_n(memory_.begin(), 4 * kMode13hPlaneBytes, VideoByte{0});
  }
  // Registers not set below read as 0 after a mode set; the selected index registers keep their
  // values.
  seq_.fill(0);
  crtc_.fill(0);
  seq_[kSeqMapMask] = 0x0F;
  if (graphics_) {
    seq_[kSeqMemoryMode] = 0x0E;   // chain-4, extended memory, odd/even off
    crtc_[kCrtcUnderline] = 0x40;  // doubleword addressing
    crtc_[kCrtcModeControl] = 0xA3;
  } else {
    seq_[kSeqMemoryMode] = 0x02;
    crtc_[kCrtcUnderline] = 0x1F;
    crtc_[kCrtcModeControl] = 0xA3;
  }
  // Only after the registers are filled: the write kind is derived from graphics_, the Memory Mode
  // and the Map Mask. Bit 3 of 0Eh makes mode 13h start in chain-4.
  UpdateWriteMode();
  WriteBank(0);
  dacWriteIndex_ = dacReadIndex_ = 0;
  dacWriteComponent_ = dacReadComponent_ = 0;
  LoadStandardPalette();
}

void Vga::LoadStandardPalette() {
  dac_ = StandardVgaPalette();
}

void Vga::UpdateWriteMode() {
  planar_ = graphics_ && !chain4();
  // Unchained, the Map Mask decides the way.
  writeKind_ = graphics_ && chain4() ? WriteKind::kChain4 : WriteKind::kNone;
  // Comes last, since it looks at planar_: if set, the kind chosen above gives way to the one for
  // the mask.
  MapMaskChanged(seq_[kSeqMapMask]);
}

void Vga::WriteDacWriteIndex(std::uint8_t v) {
  dacWriteIndex_ = v;
  dacWriteComponent_ = 0;
}

void Vga::WriteDacReadIndex(std::uint8_t v) {
  dacReadIndex_ = v;
  dacReadComponent_ = 0;
}

void Vga::WriteDacData(std::uint8_t v) {
  ++changes_;
  dac_[dacWriteIndex_][dacWriteComponent_] = v & 0x3F;
  // After blue the next entry follows by itself, and the byte index wraps from 255 to 0. Three
  // writes from index 5 fill entry 5 and leave the index at 6.
  if (++dacWriteComponent_ == 3) {
    dacWriteComponent_ = 0;
    ++dacWriteIndex_;
  }
}

std::uint8_t Vga::ReadDacData() {
  std::uint8_t v = dac_[dacReadIndex_][dacReadComponent_];
  if (++dacReadComponent_ == 3) {
    dacReadComponent_ = 0;
    ++dacReadIndex_;
  }
  return v;
}

std::uint8_t Vga::ReadCpu(std::uint16_t offset) const {
  if (!graphics_) return 0xFF;
  // The high nibble picks the bank for reads, the low one the bank for writes: 21h reads from
  // 20000h and writes from 10000h.
  std::size_t linear = static_cast<std::size_t>(bank_ >> 4) * 0x10000 + offset;
  if (chain4()) return plane(static_cast<int>(linear & 3), linear >> 2);
  return plane(0, linear);
}

void Vga::RenderIndices(std::uint16_t start, std::uint8_t* indices) const {
  if (!graphics_) {
    std::fill(indices, indices + kScreenWidth * kScreenHeight, std::uint8_t{0});
    return;
  }
  // Four pixels side by side are the four planes of one address, as in memory.
  constexpr int kRowAddresses = kScreenWidth / 4;
  for (int y = 0; y < kScreenHeight; ++y) {
    std::uint8_t* row = indices + y * kScreenWidth;
    // The cast wraps a row's start at 64 Ki addresses: with start FFF0h, row 0 takes its first 64
    // pixels from the end and the rest from address 0, and row 1 starts at 0040h.
    const std::size_t first = static_cast<std::uint16_t>(start + y * kRowAddresses);
    if (first + kRowAddresses <= 0x10000) {
      std::memcpy(row, &memory_[4 * first], kScreenWidth);
      continue;
    }
    for (int g = 0; g < kRowAddresses; ++g) {  // the row wraps at the CRTC's 64 KiB
      const std::size_t a = static_cast<std::uint16_t>(first + g);
      std::memcpy(row + 4 * g, &memory_[4 * a], 4);
    }
  }
}

void Vga::RenderPicture(std::uint16_t start, Picture& rgb) const {
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> idx;
  RenderIndices(start, idx.data());
  // Index 0 alone would not do for text mode, as the program may have given DAC entry 0 another
  // colour.
  bool black = !graphics_;
  for (std::size_t i = 0; i < idx.size(); ++i) {
    const Rgb6& c = dac_[idx[i]];
    for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = black ? 0 : Expand6To8(c[k]);
  }
}

const std::array<Rgb6, 256>& StandardVgaPalette() {
  static const std::array<Rgb6, 256> palette = [] {
    std::array<Rgb6, 256> p{};
    // 0..15: the sixteen CGA/EGA colours.
    const std::uint8_t ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                     {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                     {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                     {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    for (int i = 0; i < 16; ++i) p[i] = {ega[i][0], ega[i][1], ega[i][2]};
    // 16..31: a grey ramp.
    const std::uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) p[16 + i] = {grey[i], grey[i], grey[i]};
    // 32..247: nine rings of 24 hues (three intensities, three saturations).
    const std::uint8_t steps[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    // Hue ring as indices into the steps: blue, magenta, red, yellow, green, cyan.
    const std::uint8_t ring[24][3] = {
        {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
        {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
        {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
    // Entry 32 + 24b + h is hue h of ring b: b = 1, h = 8 gives entry 64 as {63, 31, 31}, a pale
    // red.
    for (int b = 0; b < 9; ++b) {
      for (int h = 0; h < 24; ++h) {
        p[32 + b * 24 + h] = {steps[b][ring[h][0]], steps[b][ring[h][1]], steps[b][ring[h][2]]};
      }
    }
    // 248..255 stay black.
    return p;
  }();
  return palette;
}

}  // namespace platform
