#include "keyboard_clock_speaker.h"

#include "platform/pc.h"

namespace {

constexpr std::uint16_t kBiosSegment = 0x0040;
constexpr std::uint16_t kKeyHead = 0x001A;
constexpr std::uint16_t kKeyTail = 0x001C;
constexpr std::uint16_t kTicksLow = 0x006C;
constexpr std::uint16_t kTicksHigh = 0x006E;

constexpr std::uint16_t kPitCounter2 = 0x42;
constexpr std::uint16_t kPitMode = 0x43;
constexpr std::uint16_t kSpeakerControl = 0x61;
constexpr std::uint8_t kChannel2SquareWave = 0xB6;  // channel 2, low then high byte, mode 3
constexpr std::uint8_t kGateAndSpeaker = 0x03;
constexpr std::uint32_t kPitHz = 1193180;

}  // namespace

void SpeakerInit() {
  pc::OutByte(kPitMode, kChannel2SquareWave);
}

void ToneOn(std::uint16_t frequency) {
  if (frequency == 0) {  // no pitch to divide by: silence rather than a divide fault
    ToneOff();
    return;
  }
  // Below 19 Hz the quotient no longer fits the counter; its low 16 bits are used.
  std::uint16_t divisor = static_cast<std::uint16_t>(kPitHz / frequency);
  pc::OutByte(kPitCounter2, static_cast<std::uint8_t>(divisor));
  pc::OutByte(kPitCounter2, static_cast<std::uint8_t>(divisor >> 8));
  pc::OutByte(kSpeakerControl, kGateAndSpeaker);
}

void ToneOff() {
  pc::OutByte(kSpeakerControl, 0);
}

bool KeyWaiting() {
  return pc::PeekWord(kBiosSegment, kKeyHead) != pc::PeekWord(kBiosSegment, kKeyTail);
}

std::uint8_t ReadKey(std::uint8_t& scan) {
  std::uint16_t head, tail;
  do {
    head = pc::PeekWord(kBiosSegment, kKeyHead);
    tail = pc::PeekWord(kBiosSegment, kKeyTail);
  } while (head == tail);
  std::uint8_t character = pc::PeekByte(kBiosSegment, head);
  scan = pc::PeekByte(kBiosSegment, static_cast<std::uint16_t>(head + 1));
  // Every other waiting key is dropped; one that came in after the tail was
  // read stays for the next call.
  pc::PokeWord(kBiosSegment, kKeyHead, tail);
  return character;
}

void WaitMs(std::uint16_t n) {
  std::uint32_t micros = static_cast<std::uint32_t>(n) * 1000u;
  platform::Registers r;
  r.setAh(0x86);
  r.cx = static_cast<std::uint16_t>(micros >> 16);
  r.dx = static_cast<std::uint16_t>(micros);
  pc::Intr(0x15, r);  // no wait service: returns at once, and that is fine
}

std::int32_t TickCount() {
  // The timer interrupt may carry into the high word between the two reads;
  // reading the high word again catches that, where a torn pair would be
  // 65536 ticks off.
  std::uint16_t high, low;
  do {
    high = pc::PeekWord(kBiosSegment, kTicksHigh);
    low = pc::PeekWord(kBiosSegment, kTicksLow);
  } while (pc::PeekWord(kBiosSegment, kTicksHigh) != high);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(high) << 16 | low);
}
