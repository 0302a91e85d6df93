// Input that reaches the emulated PC from outside: keys for the BIOS buffer,
// mouse motion and buttons for the driver, the joystick on the game port.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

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

// An input event in 16 bytes, as the many wait that are still to come (a
// script's may be millions): the time in 60 bits, beside its kind, and the
// one thing the kind needs. A time outside 0 ... 2^60 ns (36 years, far past
// a script's latest) is kept as the nearest end.
class PackedInput {
 public:
  explicit PackedInput(const InputEvent& e)
      : word_(static_cast<std::uint64_t>(std::clamp<Nanos>(e.time, 0, kLatest)) << kKindBits |
              static_cast<std::uint64_t>(e.kind)),
        what_(What(e)) {}

  Nanos time() const { return static_cast<Nanos>(word_ >> kKindBits); }
  InputEvent Unpack() const {
    auto kind = static_cast<InputKind>(word_ & ((1u << kKindBits) - 1));
    auto low = static_cast<std::uint8_t>(what_), high = static_cast<std::uint8_t>(what_ >> 8);
    switch (kind) {
      case InputKind::kKey:
        return InputEvent::Key(time(), low, high);
      case InputKind::kMouseMove:
        return InputEvent::MouseMove(time(), static_cast<std::int32_t>(what_),
                                     static_cast<std::int32_t>(what_ >> 32));
      case InputKind::kMouseButton:
        return InputEvent::MouseButton(time(), low, high != 0);
      case InputKind::kJoyAxis:
        return InputEvent::JoyAxis(time(), Axis());
      case InputKind::kJoyButton:
        return InputEvent::JoyButton(time(), low, high != 0);
    }
    return InputEvent::Key(time(), low, high);
  }

 private:
  static constexpr int kKindBits = 4;
  static constexpr Nanos kLatest = (Nanos{1} << (64 - kKindBits)) - 1;

  static std::uint64_t What(const InputEvent& e) {
    switch (e.kind) {
      case InputKind::kKey:
        return e.character | std::uint64_t{e.scan} << 8;
      case InputKind::kMouseMove:
        return static_cast<std::uint32_t>(e.dx) | std::uint64_t{static_cast<std::uint32_t>(e.dy)}
                                                      << 32;
      case InputKind::kMouseButton:
      case InputKind::kJoyButton:
        return e.button | std::uint64_t{e.down} << 8;
      case InputKind::kJoyAxis:
        std::uint64_t bits;
        std::memcpy(&bits, &e.axis, sizeof bits);  // bit for bit
        return bits;
    }
    return 0;
  }

  double Axis() const {
    double axis;
    std::memcpy(&axis, &what_, sizeof axis);
    return axis;
  }

  std::uint64_t word_;  // time << kKindBits | kind
  std::uint64_t what_;  // character and scan code, dx and dy, button and state, or the axis
};
static_assert(sizeof(PackedInput) == 16 && sizeof(double) == sizeof(std::uint64_t));

}  // namespace platform
