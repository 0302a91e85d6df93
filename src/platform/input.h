// Input that reaches the emulated PC from outside: keys for the BIOS buffer,
// mouse motion and buttons for the driver, the joystick on the game port.
#pragma once

#include <cstdint>

#include "clock.h"

namespace platform {

enum class InputKind : std::uint8_t {
  kKey,          // a key press: character and scan code into the BIOS buffer
  kMouseMove,    // dx, dy in mickeys
  kMouseButton,  // button 0 left, 1 right; down
  kJoyAxis,      // axis: joystick A's X from -1 to 1
  kJoyButton,    // button 1 or 2; down
};

struct InputEvent {
  Nanos time = 0;
  InputKind kind = InputKind::kKey;
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  std::uint8_t button = 0;
  bool down = false;
  double axis = 0.0;

  static InputEvent Key(Nanos t, std::uint8_t ch, std::uint8_t sc) {
    InputEvent e;
    e.time = t;
    e.kind = InputKind::kKey;
    e.character = ch;
    e.scan = sc;
    return e;
  }
  static InputEvent MouseMove(Nanos t, std::int32_t mx, std::int32_t my) {
    InputEvent e;
    e.time = t;
    e.kind = InputKind::kMouseMove;
    e.dx = mx;
    e.dy = my;
    return e;
  }
  static InputEvent MouseButton(Nanos t, std::uint8_t which, bool isDown) {
    InputEvent e;
    e.time = t;
    e.kind = InputKind::kMouseButton;
    e.button = which;
    e.down = isDown;
    return e;
  }
  static InputEvent JoyAxis(Nanos t, double x) {
    InputEvent e;
    e.time = t;
    e.kind = InputKind::kJoyAxis;
    e.axis = x;
    return e;
  }
  static InputEvent JoyButton(Nanos t, std::uint8_t which, bool isDown) {
    InputEvent e;
    e.time = t;
    e.kind = InputKind::kJoyButton;
    e.button = which;
    e.down = isDown;
    return e;
  }
};

}  // namespace platform
