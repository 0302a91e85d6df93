// The window's settings that persist between runs: an INI file in the XDG
// config directory, read with libinih. Only the host reads it; the game
// itself still asks for its control device at every start. Every line is
// outside input: a bad one is one warning "FILE:LINE: what is wrong" and its
// setting keeps its default; an unreadable file is one warning and no settings.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/data_location.h"

namespace app {

struct HostSettings {
  // [window]
  std::optional<int> scale;  // 1..16: a first window of 320N x 240N
  std::optional<bool> fullscreen;
  std::optional<bool> integerScale;
  std::optional<bool> pauseOnFocusLoss;
  std::optional<int> width, height;  // the window's last size, kept by the game
  // [sound]
  std::optional<bool> mute;
  std::optional<int> volume;  // 0..100
  // [joystick-keys]: key names as SDL writes them ("Left", "Left Ctrl", "A")
  std::optional<std::string> stickLeft, stickRight, button1, button2;
};

// Says whether a key name is one the window system knows.
using KeyNameCheck = std::function<bool(const std::string&)>;

// $XDG_CONFIG_HOME/rotorflug/rotorflug.conf (~/.config/...), "" without a home.
std::string SettingsPath(const Environment& env);

// Reads the settings at `path`. A missing file is no settings and no warning.
HostSettings ReadSettings(const std::string& path, const KeyNameCheck& isKeyName,
                          std::vector<std::string>& warnings);
// The settings in `text`, its warnings naming `path`.
HostSettings ParseSettings(const std::string& text, const std::string& path,
                           const KeyNameCheck& isKeyName, std::vector<std::string>& warnings);

// Puts the window's size into the file, brought into 100 ... 16384 as the
// file holds it: the width and height lines of [window] are replaced or
// added, every other line stays as it was. The directory and the file are
// made when missing; the file is replaced in one step, so it is never left
// half written. False with a one-line `error`.
bool SaveWindowSize(const std::string& path, int width, int height, std::string& error);
// The text of a settings file with the window's size put in, as SaveWindowSize
// writes it (`fresh`: there was no file yet).
std::string WithWindowSize(const std::string& text, int width, int height, bool fresh);

}  // namespace app
