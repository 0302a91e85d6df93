#include "input_mixer.h"

#include <algorithm>
#include <cmath>

#include "hosts/common/pc_keys.h"

namespace hosts {

namespace {

using platform::InputEvent;
using platform::Nanos;

// Decodes one UTF-8 sequence; 0 for a broken one.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
  auto c = static_cast<unsigned char>(text[i++]);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0;
  char32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (static_cast<unsigned char>(text[i++]) & 0x3F);
  }
  return cp;
}

}  // namespace

bool InputMixer::StickKey(int direction, bool down, Nanos at) {
  (direction < 0 ? keyLeft_ : keyRight_) = down;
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
  padAxis_ = 0.0;
  padLeft_ = padRight_ = false;
  padButtons_[1] = padButtons_[2] = false;
  UpdateStick(at);
  UpdateButton(1, at);
  UpdateButton(2, at);
}

void InputMixer::PadAxis(double x, Nanos at) {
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
  double keys = KeysAreStick() ? (keyRight_ ? 1.0 : 0.0) - (keyLeft_ ? 1.0 : 0.0) : 0.0;
  double pad = (padRight_ ? 1.0 : 0.0) - (padLeft_ ? 1.0 : 0.0);
  double x = keys != 0.0 ? keys : pad != 0.0 ? pad : padAxis_;
  if (x == axis_) return;
  axis_ = x;
  deliver_(InputEvent::JoyAxis(at, x));
}

void InputMixer::UpdateButton(int button, Nanos at) {
  bool down = padButtons_[button] || (KeysAreStick() && keyButtons_[button]);
  if (buttons_[button] == down) return;
  buttons_[button] = down;
  deliver_(InputEvent::JoyButton(at, static_cast<std::uint8_t>(button), down));
}

void InputMixer::MouseMotion(double dx, double dy, double pictureWidth, Nanos at) {
  double mickeys = kMickeysAcrossPicture / std::max(1.0, pictureWidth);
  remainderX_ += dx * mickeys;
  remainderY_ += dy * mickeys;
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
    if (auto k = PcKeyForCharacter(NextCodePoint(utf8, i))) {
      deliver_(InputEvent::Key(at, k->character, k->scan));
    }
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
