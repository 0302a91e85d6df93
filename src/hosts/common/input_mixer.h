// The player's devices as the PC's: a gamepad and the keys that stand for the
// joystick mixed into joystick A, motion of the host's mouse turned into
// mickeys, keys and typed text turned into PC keys. Every change goes out as
// one input event at the time it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/clock.h"
#include "platform/input.h"

namespace hosts {

class InputMixer {
 public:
  using Deliver = std::function<void(const platform::InputEvent&)>;

  // A stick moved less than this far from the centre rests at the centre.
  static constexpr double kStickDeadZone = 0.12;
  // A sweep of the mouse across the picture is this many mickeys, however big
  // the picture: a DOS cursor crossing a 640-pixel screen at the standard ratio.
  static constexpr double kMickeysAcrossPicture = 640.0;

  // `joystick`: something is plugged into the game port, so that keys may
  // stand for it.
  InputMixer(bool joystick, Deliver deliver) : joystick_(joystick), deliver_(std::move(deliver)) {}

  // Keys that stand for the joystick (Left, Right and its buttons 1 and 2)
  // while no gamepad is connected. True when the key was taken as the
  // joystick's; otherwise it is an ordinary key.
  bool StickKey(int direction, bool down, platform::Nanos at);  // direction -1 left, 1 right
  bool StickButtonKey(int button, bool down, platform::Nanos at);

  // A gamepad: its stick's X from -1 to 1 (the dead zone applied here), its
  // d-pad, its two buttons. Connecting or disconnecting one changes who the
  // joystick is.
  void SetPadConnected(bool connected, platform::Nanos at);
  void PadAxis(double x, platform::Nanos at);
  void PadDirection(int direction, bool down, platform::Nanos at);
  void PadButton(int button, bool down, platform::Nanos at);

  // Motion of the host's mouse in its own pixels over a picture `pictureWidth`
  // of them wide; what is left of a mickey is kept for the next motion.
  void MouseMotion(double dx, double dy, double pictureWidth, platform::Nanos at);
  void MouseButton(int button, bool down, platform::Nanos at);  // 0 left, 1 right
  void ForgetMouseRemainder() { remainderX_ = remainderY_ = 0.0; }

  // A PC key by its name (Esc, Enter, Backspace, F1, ...) and text typed in
  // UTF-8 (each character the PC's keyboard can type, the rest left out).
  // False when the name is no PC key.
  bool Key(std::string_view name, platform::Nanos at);
  void Text(std::string_view utf8, platform::Nanos at);

  // The keys held are let go (the window lost the keyboard, whose releases
  // then go elsewhere).
  void ReleaseKeys(platform::Nanos at);

 private:
  bool KeysAreStick() const { return joystick_ && !padConnected_; }
  void UpdateStick(platform::Nanos at);
  void UpdateButton(int button, platform::Nanos at);

  bool joystick_;
  Deliver deliver_;
  bool padConnected_ = false;
  double padAxis_ = 0.0;
  bool padLeft_ = false, padRight_ = false;
  bool padButtons_[3] = {false, false, false};
  bool keyLeft_ = false, keyRight_ = false;
  bool keyButtons_[3] = {false, false, false};
  double axis_ = 0.0;  // as the PC has it
  bool buttons_[3] = {false, false, false};
  double remainderX_ = 0.0, remainderY_ = 0.0;
};

}  // namespace hosts
