#include "desktop_input.h"

#include <SDL.h>

#include <type_traits>

namespace desktop {

namespace {

using platform::Nanos;

// The header stands in for SDL's types with its own.
static_assert(kKeyLeft == SDL_SCANCODE_LEFT && kKeyRight == SDL_SCANCODE_RIGHT &&
              kKeyLeftCtrl == SDL_SCANCODE_LCTRL && kKeyUp == SDL_SCANCODE_UP);
// gamepadId_ is declared in the header without SDL's own type, so the two must stay the same.
static_assert(std::is_same_v<SDL_JoystickID, std::int32_t>);

// The PC key a special key of the keyboard gives, by name; nothing for other keys.
const char* PcKeyName(SDL_Keycode key) {
  switch (key) {
    case SDLK_ESCAPE:
      return "Esc";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return "Enter";
    case SDLK_BACKSPACE:
      return "Backspace";
    case SDLK_TAB:
      return "Tab";
    case SDLK_UP:
      return "Up";
    case SDLK_DOWN:
      return "Down";
    case SDLK_LEFT:
      return "Left";
    case SDLK_RIGHT:
      return "Right";
    case SDLK_HOME:
      return "Home";
    case SDLK_END:
      return "End";
    case SDLK_PAGEUP:
      return "PgUp";
    case SDLK_PAGEDOWN:
      return "PgDn";
    case SDLK_INSERT:
      return "Ins";
    case SDLK_DELETE:
      return "Del";
    case SDLK_F1:
      return "F1";
    case SDLK_F2:
      return "F2";
    case SDLK_F3:
      return "F3";
    case SDLK_F4:
      return "F4";
    case SDLK_F5:
      return "F5";
    case SDLK_F6:
      return "F6";
    case SDLK_F7:
      return "F7";
    // F8 to F10 are the sound's, F11 switches full screen, F12 saves the
    // picture, Pause stops the game.
    default:
      return nullptr;
  }
}

}  // namespace

std::optional<Key> KeyFromName(const std::string& name) {
  SDL_Scancode key = SDL_GetScancodeFromName(name.c_str());
  if (key == SDL_SCANCODE_UNKNOWN) return std::nullopt;
  return key;
}

void DesktopInput::OnKey(const SDL_KeyboardEvent& key, Nanos at) {
  bool down = key.type == SDL_KEYDOWN;
  // Without a gamepad these keys are the joystick, and never keys.
  // A letter among them types nothing either: its text, which follows the
  // key, is dropped.
  const SDL_Scancode code = key.keysym.scancode;
  // The mixer's answer decides: on true the key was the stick's and goes no further, on false it
  // is treated as an ordinary key. The checks stop at the first true, so a key bound twice acts
  // for the first binding that takes it.
  if ((code == keys_.left && mixer_.StickKey(-1, down, at)) ||
      (code == keys_.right && mixer_.StickKey(1, down, at)) ||
      (code == keys_.button1 && mixer_.StickButtonKey(1, down, at)) ||
      (code == keys_.button2 && mixer_.StickButtonKey(2, down, at))) {
    // With "A" as button 1, pressing it sets the flag and the "a" that follows is dropped in
    // OnText. A release brings no text, so it clears the flag.
    dropText_ = down;
    return;
  }
  dropText_ = false;
  // Named keys are passed on for presses, repeats included; the mixer hears nothing of their
  // release.
  if (!down) return;
  if (const char* name = PcKeyName(key.keysym.sym)) mixer_.Key(name, at);
}

void DesktopInput::OnText(const SDL_TextInputEvent& text, Nanos at) {
  if (!dropText_) mixer_.Text(text.text, at);
  // The flag covers one text event only, so that the next typed character gets through.
  dropText_ = false;
}

void DesktopInput::OnMouseMotion(const SDL_MouseMotionEvent& motion, int pictureWidth, Nanos at) {
  if (grabbed_) mixer_.MouseMotion(motion.xrel, motion.yrel, pictureWidth, at);
}

void DesktopInput::OnMouseButton(const SDL_MouseButtonEvent& button, bool windowOpen, Nanos at) {
  bool down = button.type == SDL_MOUSEBUTTONDOWN;
  if (!grabbed_) {
    // The press that takes the mouse back is not passed to the game as a click.
    if (down) Grab(true, windowOpen);
    return;
  }
  if (button.button == SDL_BUTTON_LEFT) mixer_.MouseButton(0, down, at);
  if (button.button == SDL_BUTTON_RIGHT) mixer_.MouseButton(1, down, at);
}

// The first gamepad plugged in is the joystick until it is pulled out.
void DesktopInput::OnGamepadDevice(const SDL_ControllerDeviceEvent& device, Nanos at) {
  // SDL uses `which` in two ways: a device index when a device is added, an instance id when it is
  // removed. Only the id can be compared with gamepadId_.
  if (device.type == SDL_CONTROLLERDEVICEADDED) {
    if (!gamepad_) {
      OpenGamepad(device.which);
      // Opening can fail, and then the mixer is told that there is still no gamepad.
      mixer_.SetPadConnected(gamepad_ != nullptr, at);
    }
  } else if (gamepad_ && device.which == gamepadId_) {
    CloseGamepad(at);
  }
}

void DesktopInput::OnGamepadAxis(const SDL_ControllerAxisEvent& axis, Nanos at) {
  if (gamepad_ && axis.which == gamepadId_ && axis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
    // Scales SDL's 16-bit range to about -1 to 1: 16384 gives roughly 0.5, and the lowest value,
    // -32768, comes out a hair below -1.
    mixer_.PadAxis(axis.value / 32767.0, at);
  }
}

void DesktopInput::OnGamepadButton(const SDL_ControllerButtonEvent& button, Nanos at) {
  if (!gamepad_ || button.which != gamepadId_) return;
  bool down = button.type == SDL_CONTROLLERBUTTONDOWN;
  switch (button.button) {
    case SDL_CONTROLLER_BUTTON_A:
    case SDL_CONTROLLER_BUTTON_X:
      mixer_.PadButton(1, down, at);
      break;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_Y:
      mixer_.PadButton(2, down, at);
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      mixer_.PadDirection(-1, down, at);
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      mixer_.PadDirection(1, down, at);
      break;
    default:
      break;
  }
}

void DesktopInput::OpenGamepad(int deviceIndex) {
  // A plain joystick that SDL has no controller mapping for is passed over, and gamepad_ stays
  // null.
  if (!SDL_IsGameController(deviceIndex)) return;
  gamepad_ = SDL_GameControllerOpen(deviceIndex);
  if (!gamepad_) return;
  gamepadId_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gamepad_));
}

void DesktopInput::CloseGamepad(Nanos at) {
  // The caller makes sure that a gamepad is open. The mixer hears of the loss before a successor
  // is looked for, so a change of gamepads reaches it as a disconnection followed by a connection.
  SDL_GameControllerClose(gamepad_);
  gamepad_ = nullptr;
  gamepadId_ = -1;
  mixer_.SetPadConnected(false, at);
  // Another one plugged in takes over; otherwise the keys do.
  for (int i = 0; i < SDL_NumJoysticks() && !gamepad_; ++i) OpenGamepad(i);
  if (gamepad_) mixer_.SetPadConnected(true, at);
}

void DesktopInput::LetGoOfGamepad() {
  // Can be called repeatedly: the pointer is cleared, so a second call closes nothing.
  if (gamepad_) SDL_GameControllerClose(gamepad_);
  gamepad_ = nullptr;
  gamepadId_ = -1;
}

void DesktopInput::WindowOpened() {
  SDL_StartTextInput();
  Grab(true, true);
}

void DesktopInput::WindowClosing(bool windowOpen) {
  // Letting go works whether or not the window is open; Grab refuses only to take the mouse
  // without one.
  Grab(false, windowOpen);
  if (windowOpen) SDL_StopTextInput();
}

void DesktopInput::Grab(bool on, bool windowOpen) {
  if (on && !windowOpen) return;
  // Without a change nothing is done, so a repeated focus event does not discard the mixer's mouse
  // remainder.
  if (grabbed_ == on) return;
  grabbed_ = on;
  mixer_.ForgetMouseRemainder();
  SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

}  // namespace desktop
