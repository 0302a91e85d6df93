// The player's keyboard, mouse and gamepad as the PC's input: SDL's events
// handed to the host's input mixer. Without a gamepad a few keys stand for
// the joystick; the first gamepad plugged in (at any time) is the joystick
// until it is pulled out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hosts/common/input_mixer.h"
#include "platform/clock.h"

// SDL's types, opaque here: only the host's own sources include SDL.
typedef struct _SDL_GameController SDL_GameController;
struct SDL_KeyboardEvent;
struct SDL_TextInputEvent;
struct SDL_MouseMotionEvent;
struct SDL_MouseButtonEvent;
struct SDL_ControllerDeviceEvent;
struct SDL_ControllerAxisEvent;
struct SDL_ControllerButtonEvent;

namespace desktop {

// A key by its place on the keyboard, whatever the layout: SDL's scancode.
using Key = int;
constexpr Key kKeyRight = 79;
constexpr Key kKeyLeft = 80;
constexpr Key kKeyLeftCtrl = 224;
constexpr Key kKeyUp = 82;

// The key of a name as SDL writes it ("Left", "Left Ctrl", "A", "Keypad 4";
// any case), or nothing for a name SDL does not know.
std::optional<Key> KeyFromName(const std::string& name);

// The keys that stand for the joystick while no gamepad is plugged in.
struct StandInKeys {
  Key left = kKeyLeft, right = kKeyRight;
  Key button1 = kKeyLeftCtrl, button2 = kKeyUp;
};

class DesktopInput {
 public:
  DesktopInput(hosts::InputMixer& mixer, const StandInKeys& keys) : mixer_(mixer), keys_(keys) {}
  DesktopInput(const DesktopInput&) = delete;
  DesktopInput& operator=(const DesktopInput&) = delete;
  ~DesktopInput() { LetGoOfGamepad(); }

  // Events of the player's devices, for input at `at`. The window's own keys
  // never come here.
  void OnKey(const SDL_KeyboardEvent& key, platform::Nanos at);
  void OnText(const SDL_TextInputEvent& text, platform::Nanos at);
  // `pictureWidth`: the picture's width in the mouse's pixels.
  void OnMouseMotion(const SDL_MouseMotionEvent& motion, int pictureWidth, platform::Nanos at);
  // A click into an open window that has let go of the mouse takes it again.
  void OnMouseButton(const SDL_MouseButtonEvent& button, bool windowOpen, platform::Nanos at);
  void OnGamepadDevice(const SDL_ControllerDeviceEvent& device, platform::Nanos at);
  void OnGamepadAxis(const SDL_ControllerAxisEvent& axis, platform::Nanos at);
  void OnGamepadButton(const SDL_ControllerButtonEvent& button, platform::Nanos at);

  // The window opened: it takes typed text and the mouse.
  void WindowOpened();
  // The window closes: text and mouse are let go.
  void WindowClosing(bool windowOpen);
  // Takes the mouse (the window has the focus, a click into it) or lets it
  // go; only an open window takes it.
  void Grab(bool on, bool windowOpen);
  bool grabbed() const { return grabbed_; }
  // At the end: the gamepad is closed, the PC told nothing more.
  void LetGoOfGamepad();

 private:
  void OpenGamepad(int deviceIndex);
  void CloseGamepad(platform::Nanos at);

  hosts::InputMixer& mixer_;
  StandInKeys keys_;
  bool grabbed_ = false;
  bool dropText_ = false;  // the text of the key just pressed is the stick's
  SDL_GameController* gamepad_ = nullptr;
  std::int32_t gamepadId_ = -1;  // SDL's joystick instance
};

}  // namespace desktop
