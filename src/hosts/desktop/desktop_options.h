// What the player chose for the window: its size and scaling, the sound,
// the pause, the keys that stand for the joystick, where F12 saves.
#pragma once

#include <string>

#include "hosts/desktop/desktop_input.h"

namespace desktop {

struct DesktopOptions {
  bool fullscreen = false;
  int scale = 3;              // start size: 320N x 240N
  bool integerScale = false;  // whole multiples of 320 x 200 only
  bool mute = false;
  bool pauseWhenAway = true;  // the PC stops while the window has no focus or is minimised
  bool joystick = true;       // something is plugged into the game port (the keys may stand for it)
  int width = 0, height = 0;  // start size when both are set (the window's last), else by scale
  int volume = 100;           // 0..100 of the speaker's full loudness
  // The keys that stand for the joystick while no gamepad is plugged in.
  Key stickLeft = kKeyLeft;
  Key stickRight = kKeyRight;
  Key button1 = kKeyLeftCtrl;
  // Not Left Alt: Alt+Enter, Alt+Tab and Alt+F4 are the desktop's and press
  // nothing in the game.
  Key button2 = kKeyUp;
  std::string screenshotDir;  // F12 saves the picture here (made when missing)
};

}  // namespace desktop
