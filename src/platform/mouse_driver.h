// A resident INT 33h mouse driver: position clamped to the limits last set,
// mickeys-per-8-pixels ratio with the remainder carried, current buttons.
#pragma once

#include <cstdint>

namespace platform {

enum class MouseDriverKind : std::uint8_t {
  kNoVector,          // INT 33h vector is zero: nothing may be called
  kAbsent,            // the vector points at a bare IRET: registers come back unchanged
  kWithoutSoftReset,  // a driver that lacks function 21h
  kComplete,          // a driver with function 21h
};

struct MouseRegisters {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

class MouseDriver {
 public:
  explicit MouseDriver(MouseDriverKind kind) : kind_(kind) { Reset(); }

  MouseDriverKind kind() const { return kind_; }
  bool installed() const { return kind_ >= MouseDriverKind::kWithoutSoftReset; }

  // One call of INT 33h with the function in AX.
  void Call(MouseRegisters& r);
  bool IsPoll(std::uint16_t function) const { return function == 0x0003; }

  // The physical mouse.
  void Move(std::int32_t mickeysX, std::int32_t mickeysY);
  void SetButton(int button, bool down);

  std::int16_t x() const { return static_cast<std::int16_t>(x_); }
  std::int16_t y() const { return static_cast<std::int16_t>(y_); }
  std::uint16_t buttons() const { return buttons_; }
  // Whether the program has asked for the buttons since this one last changed
  // (button 0 left, 1 right): a host holds the player's next change until then.
  bool ButtonSeen(int button) const { return (buttonsSeen_ >> (button & 1)) & 1; }
  int hideCount() const { return hideCount_; }

 private:
  void Reset();
  // One axis of a motion: the position moves by whole steps within [lo, hi].
  static void Step(std::int32_t mickeys, std::int32_t ratio, std::int32_t& remainder,
                   std::int32_t& position, std::int32_t lo, std::int32_t hi);
  static std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
  }

  MouseDriverKind kind_;
  std::int32_t x_ = 0, y_ = 0;
  std::int32_t minX_ = 0, maxX_ = 639, minY_ = 0, maxY_ = 199;
  std::int32_t ratioX_ = 8, ratioY_ = 16;         // mickeys per 8 pixels
  std::int32_t remainderX_ = 0, remainderY_ = 0;  // eighths of mickeys not yet a position step
  std::uint16_t buttons_ = 0;
  std::uint8_t buttonsSeen_ = 0x3;
  int hideCount_ = 0;
};

}  // namespace platform
