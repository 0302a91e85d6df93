#include "game_port.h"

#include <cmath>

namespace platform {

std::int32_t GamePort::PassesFor(double x) {
  if (!(x >= -1.0)) x = -1.0;  // also catches NaN
  if (x > 1.0) x = 1.0;
  double span = kPassesRight - kPassesLeft;
  return kPassesLeft + static_cast<std::int32_t>(std::lround((x + 1.0) / 2.0 * span));
}

void GamePort::Trigger() {
  if (!connected_) return;
  passesLeft_ = PassesFor(axis_);
  axisSeen_ = true;
}

std::uint8_t GamePort::Read() {
  if (!connected_) return 0xFF;
  // Bits 1 (A's Y), 2 and 3 (joystick B): only A's X is wired up; B is absent.
  std::uint8_t v = 0xCC;
  if (passesLeft_ > 0) {
    v |= 0x01;
    --passesLeft_;
  }
  buttonSeen_[0] = buttonSeen_[1] = true;
  if (!buttons_[0]) v |= 0x10;
  if (!buttons_[1]) v |= 0x20;
  return v;
}

void GamePort::SetAxis(double x) {
  if (!(x >= -1.0)) x = -1.0;
  if (x > 1.0) x = 1.0;
  axis_ = x;
  axisSeen_ = false;
}

void GamePort::SetButton(int button, bool down) {
  if (button != 1 && button != 2) return;
  buttons_[button - 1] = down;
  buttonSeen_[button - 1] = false;
}

}  // namespace platform
