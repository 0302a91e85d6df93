// The game port at 201h with joystick A: the X one-shot and two buttons. A
// read is one polling pass; after a trigger the X one-shot runs for a number
// of passes that grows with the stick's deflection to the right. With nothing
// plugged in, no one-shot ever runs out and no button is ever pressed.
#pragma once

#include <cstdint>

namespace platform {

class GamePort {
 public:
  // Passes of the one-shot at full left, centre and full right.
  static constexpr std::int32_t kPassesLeft = 100;
  static constexpr std::int32_t kPassesRight = 900;

  explicit GamePort(bool connected) : connected_(connected) {}

  bool connected() const { return connected_; }
  void Trigger();
  std::uint8_t Read();
  bool OneShotRunning() const { return connected_ && passesLeft_ > 0; }
  static constexpr std::uint8_t kAxisXBit = 0x01;
  // Passes before a running one-shot ends, and n reads (n <= that) in one:
  // the value each of them reads.
  std::int32_t RemainingPasses() const { return connected_ ? passesLeft_ : 0; }
  std::uint8_t ReadRunning(std::int32_t n) {
    passesLeft_ -= n - 1;
    return Read();
  }

  void SetAxis(double x);                 // -1 full left ... 1 full right
  void SetButton(int button, bool down);  // button 1 or 2
  double axis() const { return axis_; }
  // Whether the program has looked since the last change: a one-shot started
  // with the stick where it is now, a read with the button as it is now. A
  // host holds the player's next change until then, so that no press is lost.
  bool AxisSeen() const { return axisSeen_; }
  bool ButtonSeen(int button) const { return button == 1 ? buttonSeen_[0] : buttonSeen_[1]; }
  static std::int32_t PassesFor(double x);

 private:
  bool connected_;
  double axis_ = 0.0;
  bool buttons_[2] = {false, false};
  bool axisSeen_ = true;
  bool buttonSeen_[2] = {true, true};
  std::int32_t passesLeft_ = 0;
};

}  // namespace platform
