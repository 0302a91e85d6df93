// The BIOS data area at segment 0040h: the keyboard buffer as a real BIOS keeps
// it (head 1Ah, tail 1Ch, sixteen two-byte slots from 1Eh to 3Dh) and the
// timer tick count at 6Ch, which the timer interrupt counts up.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

class BiosData {
 public:
  static constexpr std::uint16_t kHead = 0x1A;
  static constexpr std::uint16_t kTail = 0x1C;
  static constexpr std::uint16_t kBufferStart = 0x1E;
  static constexpr std::uint16_t kBufferEnd = 0x3E;  // one past the last slot
  static constexpr std::uint16_t kTicks = 0x6C;

  BiosData();

  // What the keyboard interrupt does with a key: store it at the tail. A full
  // buffer (tail one slot behind head) drops the key, as the BIOS does.
  bool PushKey(std::uint8_t character, std::uint8_t scan);

  // Byte access to 0040:offset. The tick count bytes are given by `ticks`.
  // (Inline: the game's frame pacing polls the tick count.)
  std::uint8_t Read(std::uint16_t offset, std::uint32_t ticks) const {
    offset &= 0xFF;
    if (offset >= kTicks && offset < kTicks + 4) {
      return static_cast<std::uint8_t>(ticks >> (8 * (offset - kTicks)));
    }
    return bytes_[offset];
  }
  void Write(std::uint16_t offset, std::uint8_t value);

  std::uint16_t head() const { return Word(kHead); }
  std::uint16_t tail() const { return Word(kTail); }
  bool Empty() const { return head() == tail(); }

 private:
  std::uint16_t Word(std::uint16_t offset) const {
    return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
  }
  void SetWord(std::uint16_t offset, std::uint16_t v) {
    bytes_[offset] = static_cast<std::uint8_t>(v);
    bytes_[offset + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  std::array<std::uint8_t, 256> bytes_{};
};

}  // namespace platform
