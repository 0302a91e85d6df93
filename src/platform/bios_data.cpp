/*
 * Keeps the keyboard ring and its pointers in one byte array, so a program's write to the head or
 * tail changes what PushKey sees next.
 */
#include "bios_data.h"

namespace platform {

namespace {
constexpr std::uint16_t kBufferStartPointer = 0x80;  // where the BIOS notes its buffer bounds
constexpr std::uint16_t kBufferEndPointer = 0x82;
constexpr std::uint16_t kVideoMode = 0x49;
}  // namespace

BiosData::BiosData() {
  SetWord(kHead, kBufferStart);
  SetWord(kTail, kBufferStart);
  SetWord(kBufferStartPointer, kBufferStart);
  SetWord(kBufferEndPointer, kBufferEnd);
  bytes_[kVideoMode] = 0x03;
}

bool BiosData::PushKey(std::uint8_t character, std::uint8_t scan) {
  std::uint16_t t = tail();
  std::uint16_t next = static_cast<std::uint16_t>(t + 2);
  // A tail of 3Ch gives 3Eh, which wraps to 1Eh.
  if (next >= kBufferEnd) next = kBufferStart;
  // Equal pointers mean empty, so one slot stays unused: sixteen slots hold fifteen keys.
  if (next == head()) return false;
  bytes_[t] = character;
  bytes_[t + 1] = scan;
  SetWord(kTail, next);
  return true;
}

void BiosData::Write(std::uint16_t offset, std::uint8_t value) {
  // Masked before the test, so 16Ch counts as 6Ch and is ignored too.
  offset &= 0xFF;
  if (offset >= kTicks && offset < kTicks + 4) return;  // the timer owns the count
  bytes_[offset] = value;
}

}  // namespace platform
