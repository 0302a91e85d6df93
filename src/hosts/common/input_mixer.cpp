/*
 * Merges held keys and gamepad state into one joystick, and turns mouse motion and typed text into
 * PC input events. The stick and button methods store the raw state first; UpdateStick and
 * UpdateButton then work out the merged value and deliver it only when it differs from axis_ or
 * buttons_, which hold what was last sent. Mouse and key events skip that comparison.
 */
#include "input_mixer.h"

#include <algorithm>
#include <cmath>

#include "hosts/common/pc_keys.h"
#include "hosts/common/utf8.h"

namespace hosts {

using platform::InputEvent;
using platform::Nanos;

bool InputMixer::StickKey(int direction, bool down, Nanos at) {
  (direction < 0 ? keyLeft_ : keyRight_) = down;
  // The state is stored even while a gamepad is connected, so a key still held when it is
  // unplugged takes effect at once.
  if (!KeysAreStick()) return false;
  UpdateStick(at);
  return true;
}

bool InputMixer::StickButtonKey(int button, bool down, Nanos at) {
  if (button != 1 && button != 2) return false;
  keyButtons_[button] = down;
  if (!KeysAreStick()) return false;
  UpdateButton(button, at);
  return true;
}

void InputMixer::SetPadConnected(bool connected, Nanos at) {
  if (connected == padConnected_) return;
  padConnected_ = connected;
  // Cleared before the updates, or a stick held while unplugging would stay deflected.
  padAxis_ = 0.0;
  padLeft_ = padRight_ = false;
  padButtons_[1] = padButtons_[2] = false;
  UpdateStick(at);
  UpdateButton(1, at);
  UpdateButton(2, at);
}

void InputMixer::PadAxis(double x, Nanos at) {
  // Rescaled so that motion starts from 0 at the edge of the dead zone: 0.56 gives (0.56 - 0.12) /
  // 0.88 = 0.5.
  double m = std::fabs(x) < kStickDeadZone
                 ? 0.0
                 : std::copysign((std::fabs(x) - kStickDeadZone) / (1.0 - kStickDeadZone), x);
  padAxis_ = std::clamp(m, -1.0, 1.0);
  UpdateStick(at);
}

void InputMixer::PadDirection(int direction, bool down, Nanos at) {
  (direction < 0 ? padLeft_ : padRight_) = down;
  UpdateStick(at);
}

void InputMixer::PadButton(int button, bool down, Nanos at) {
  if (button != 1 && button != 2) return;
  padButtons_[button] = down;
  UpdateButton(button, at);
}

// The keys win over the d-pad, the d-pad over the stick.
void InputMixer::UpdateStick(Nanos at) {
  // Left and Right held together cancel to 0, which lets the d-pad or stick through.
  double keys = KeysAreStick() ? (keyRight_ ? 1.0 : 0.0) - (keyLeft_ ? 1.0 : 0.0) : 0.0;
  double pad = (padRight_ ? 1.0 : 0.0) - (padLeft_ ? 1.0 : 0.0);
  double x = keys != 0.0 ? keys : pad != 0.0 ? pad : padAxis_;
  if (x == axis_) return;
  axis_ = x;
  deliver_(InputEvent::JoyAxis(at, x));
}

void InputMixer::UpdateButton(int button, Nanos at) {
  // A button held on both devices stays down until both let go.
  bool down = padButtons_[button] || (KeysAreStick() && keyButtons_[button]);
  if (buttons_[button] == down) return;
  buttons_[button] = down;
  deliver_(InputEvent::JoyButton(at, static_cast<std::uint8_t>(button), down));
}

namespace {

// A motion reported as not a number or infinite is none; one beyond any
// screen is the most a move can matter. Neither reaches the conversion to
// whole mickeys unbounded.
constexpr double kMostMickeys = 1 << 24;
double Bounded(double v) {
  return std::isfinite(v) ? std::clamp(v, -kMostMickeys, kMostMickeys) : 0.0;
}

}  // namespace

void InputMixer::MouseMotion(double dx, double dy, double pictureWidth, Nanos at) {
  double mickeys = kMickeysAcrossPicture / std::max(1.0, pictureWidth);
  // The sum is bounded again because the scale can reach 640, and 2^24 * 640 would not fit the
  // 32-bit conversion below.
  remainderX_ = Bounded(remainderX_ + Bounded(dx) * mickeys);
  remainderY_ = Bounded(remainderY_ + Bounded(dy) * mickeys);
  // Truncates toward zero: 3 pixels over a 1280-wide picture make 1.5 mickeys, so 1 goes out and
  // 0.5 stays.
  auto mx = static_cast<std::int32_t>(remainderX_);
  auto my = static_cast<std::int32_t>(remainderY_);
  remainderX_ -= mx;
  remainderY_ -= my;
  if (mx || my) deliver_(InputEvent::MouseMove(at, mx, my));
}

void InputMixer::MouseButton(int button, bool down, Nanos at) {
  if (button != 0 && button != 1) return;
  deliver_(InputEvent::MouseButton(at, static_cast<std::uint8_t>(button), down));
}

bool InputMixer::Key(std::string_view name, Nanos at) {
  auto k = PcKeyForName(name);
  if (!k) return false;
  deliver_(InputEvent::Key(at, k->character, k->scan));
  return true;
}

void InputMixer::Text(std::string_view utf8, Nanos at) {
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    if (!DecodeUtf8(utf8, i, c)) {
      ++i;  // a broken byte types nothing
      continue;
    }
    if (auto k = PcKeyForCharacter(c)) deliver_(InputEvent::Key(at, k->character, k->scan));
  }
}

void InputMixer::ReleaseKeys(Nanos at) {
  keyLeft_ = keyRight_ = false;
  keyButtons_[1] = keyButtons_[2] = false;
  UpdateStick(at);
  UpdateButton(1, at);
  UpdateButton(2, at);
}

}  // namespace hosts
