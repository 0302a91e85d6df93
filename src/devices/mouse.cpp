/*
 * Sends requests to the driver through Call, which loads a function number and two arguments into
 * registers, raises the interrupt and hands the registers back for the caller to pick results
 * from. Only MouseDetect looks at the interrupt vector first, so it must succeed before the other
 * functions are used. Position, limits and ratio are held by the driver, not here.
 */
#include "mouse.h"

#include "platform/pc.h"

namespace {

constexpr std::uint8_t kMouseInterrupt = 0x33;
constexpr std::uint16_t kVectorOffset = kMouseInterrupt * 4;  // 0000:00CC, segment at 00CE
constexpr std::uint16_t kDriverOk = 0xFFFF;

enum MouseFunction : std::uint16_t {
  kReset = 0x0000,
  kHidePointer = 0x0002,
  kReadState = 0x0003,
  kSetPosition = 0x0004,
  kSetHorizontalLimits = 0x0007,
  kSetVerticalLimits = 0x0008,
  kSetRatio = 0x000F,
  kSoftwareReset = 0x0021,
};

platform::Registers Call(std::uint16_t function, std::uint16_t cx = 0, std::uint16_t dx = 0) {
  platform::Registers r;
  r.ax = function;
  r.cx = cx;
  r.dx = dx;
  pc::Intr(kMouseInterrupt, r);
  return r;
}

}  // namespace

bool MouseDetect() {
  // A vector of 0000:0000 leads nowhere: calling it would crash the machine.
  if (pc::PeekWord(0x0000, kVectorOffset) == 0 && pc::PeekWord(0x0000, kVectorOffset + 2) == 0) {
    return false;
  }
  // A bare IRET leaves AX as Call set it: 0x21 fails this test, then the full reset's 0 has bit 0
  // clear, giving false.
  if (Call(kSoftwareReset).ax == kDriverOk) return true;
  // No software reset (or no driver behind a bare IRET): a full reset tells.
  std::uint16_t status = Call(kReset).ax;
  Call(kHidePointer);
  return (status & 1) != 0;
}

bool MouseReset() {
  return (Call(kReset).ax & 1) != 0;
}

void MouseState(std::int16_t& x, std::int16_t& y, bool& left, bool& right) {
  platform::Registers r = Call(kReadState);
  x = static_cast<std::int16_t>(r.cx);
  y = static_cast<std::int16_t>(r.dx);
  left = (r.bx & 1) != 0;
  right = (r.bx & 2) != 0;
}

bool MouseLeftButton() {
  return (Call(kReadState).bx & 1) != 0;
}

void MouseSetPosition(std::int16_t x, std::int16_t y) {
  Call(kSetPosition, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y));
}

// The driver takes limits by axis, so (0, 10, 300, 20) goes out as 0 and 300, then 10 and 20.
void MouseSetRange(std::int16_t xmin, std::int16_t ymin, std::int16_t xmax, std::int16_t ymax) {
  Call(kSetHorizontalLimits, static_cast<std::uint16_t>(xmin), static_cast<std::uint16_t>(xmax));
  Call(kSetVerticalLimits, static_cast<std::uint16_t>(ymin), static_cast<std::uint16_t>(ymax));
}

void MouseSetRatio(std::uint16_t horizontal, std::uint16_t vertical) {
  Call(kSetRatio, horizontal, vertical);
}
