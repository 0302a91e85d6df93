/*
 * Answers the program's INT 33h calls from state that the physical mouse changes between them.
 * Move turns mickeys into position steps and SetButton tracks the buttons, while Call reports that
 * state, places the pointer or sets the limits and ratios for later motion. Both sides keep the
 * position inside the current limits.
 */
#include "mouse_driver.h"

#include <algorithm>
#include <utility>

namespace platform {

// Leaves the buttons alone: they follow the physical mouse, which a driver reset does not change.
void MouseDriver::Reset() {
  minX_ = 0;
  maxX_ = 639;
  minY_ = 0;
  maxY_ = 199;
  x_ = 320;
  y_ = 100;
  ratioX_ = 8;
  ratioY_ = 16;
  remainderX_ = remainderY_ = 0;
  hideCount_ = 1;  // the pointer starts hidden
}

void MouseDriver::Call(MouseRegisters& r) {
  if (!installed()) return;  // a bare IRET
  auto s16 = [](std::uint16_t v) {
    return static_cast<std::int32_t>(static_cast<std::int16_t>(v));
  };
  switch (r.ax) {
    case 0x0000:
      Reset();
      r.ax = 0xFFFF;
      r.bx = 2;
      break;
    case 0x0021:
      if (kind_ != MouseDriverKind::kComplete) break;  // unknown function: AX stays 0021h
      Reset();
      r.ax = 0xFFFF;
      r.bx = 2;
      break;
    case 0x0001:
      // Stops at zero, so extra shows are not saved up against a later hide.
      if (hideCount_ > 0) --hideCount_;
      break;
    case 0x0002:
      ++hideCount_;
      break;
    case 0x0003:
      r.bx = buttons_;
      buttonsSeen_ = 0x3;
      r.cx = static_cast<std::uint16_t>(x_);
      r.dx = static_cast<std::uint16_t>(y_);
      break;
    case 0x0004:
      x_ = Clamp(s16(r.cx), minX_, maxX_);
      y_ = Clamp(s16(r.dx), minY_, maxY_);
      // Left-over motion from before would otherwise shift the position just set.
      remainderX_ = remainderY_ = 0;
      break;
    case 0x0007: {
      std::int32_t lo = s16(r.cx), hi = s16(r.dx);
      if (lo > hi) std::swap(lo, hi);
      minX_ = lo;
      maxX_ = hi;
      x_ = Clamp(x_, minX_, maxX_);
      break;
    }
    case 0x0008: {
      std::int32_t lo = s16(r.cx), hi = s16(r.dx);
      if (lo > hi) std::swap(lo, hi);
      minY_ = lo;
      maxY_ = hi;
      y_ = Clamp(y_, minY_, maxY_);
      break;
    }
    case 0x000F:
      // Zero keeps the old ratio, since Step divides by it.
      if (r.cx != 0) ratioX_ = r.cx;
      if (r.dx != 0) ratioY_ = r.dx;
      break;
    default:
      break;
  }
}

void MouseDriver::Move(std::int32_t mickeysX, std::int32_t mickeysY) {
  Step(mickeysX, ratioX_, remainderX_, x_, minX_, maxX_);
  Step(mickeysY, ratioY_, remainderY_, y_, minY_, maxY_);
}

void MouseDriver::Step(std::int32_t mickeys, std::int32_t ratio, std::int32_t& remainder,
                       std::int32_t& position, std::int32_t lo, std::int32_t hi) {
  // position steps = mickeys * 8 / ratio; what is left over waits for the next
  // motion. In 64 bits, so that any motion a host reports heads the right way.
  const std::int64_t eighths = std::int64_t{remainder} + std::int64_t{mickeys} * 8;
  // Truncates toward zero, so the remainder keeps its sign. At ratio 16, 3 mickeys give 24
  // eighths: 1 step with 8 left; 1 more mickey makes 16, another step.
  const std::int64_t steps = eighths / ratio;
  remainder = static_cast<std::int32_t>(eighths - steps * ratio);
  position = static_cast<std::int32_t>(std::clamp<std::int64_t>(position + steps, lo, hi));
}

void MouseDriver::SetButton(int button, bool down) {
  std::uint16_t bit = static_cast<std::uint16_t>(1u << (button & 1));
  buttons_ = down ? static_cast<std::uint16_t>(buttons_ | bit)
                  : static_cast<std::uint16_t>(buttons_ & ~bit);
  // Cleared on press and release alike, until function 0003h reports the new state.
  buttonsSeen_ = static_cast<std::uint8_t>(buttonsSeen_ & ~bit);
}

}  // namespace platform
