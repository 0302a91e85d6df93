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
  // The scale the file gave when the size was kept: a scale set since wins.
  std::optional<int> sizeKeptAtScale;
  // [sound]
  std::optional<bool> mute;
  std::optional<int> volume;  // 0..100
  // [joystick-keys]: key names as SDL writes them ("Left", "Left Ctrl", "A")
  std::optional<std::string> stickLeft, stickRight, button1, button2;
  // [game]: the texts' language, a known code ("de", "en")
  std::optional<std::string> language;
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

// A setting the game writes back: NAME = VALUE in [SECTION].
struct SettingLine {
  std::string section, name, value;
};

// The settings the window keeps when it closes: its size (brought into
// 100 ... 16384, as the file holds it) with the scale it was kept at.
std::vector<SettingLine> WindowSizeLines(int width, int height, int scale);

// Puts the settings into the file: each one's line in its section is
// replaced wherever it is; a new one goes after the last line of its
// section, or into a new section at the end. Every other line stays as it
// was. The directory and the file are made when missing; the file is
// replaced in one step, so it is never left half written. False with a
// one-line `error`.
bool SaveSettings(const std::string& path, const std::vector<SettingLine>& settings,
                  std::string& error);
// The text of a settings file with the settings put in, as SaveSettings
// writes it (`fresh`: there was no file yet).
std::string WithSettings(const std::string& text, const std::vector<SettingLine>& settings,
                         bool fresh);
// SaveSettings with the window's size alone.
bool SaveWindowSize(const std::string& path, int width, int height, std::string& error);

}  // namespace app
