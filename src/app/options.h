// The program's command line. Every argument is outside input: a mistake in it
// is one error message, never a crash.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hosts/common/script.h"
#include "platform/clock.h"

namespace app {

struct Options {
  bool headless = false;
  std::optional<std::string> script;
  std::optional<std::string> trace;
  std::optional<std::string> wav;
  std::vector<hosts::ScreenshotRequest> screenshots;
  std::optional<platform::Nanos> maxTime;
  std::optional<std::string> dataDir;
  std::optional<std::string> record;
  std::optional<std::string> verify;      // a recording to replay and judge
  std::optional<std::string> submit;      // a high-score board's URL
  std::optional<std::string> submitFile;  // the recording to send it
  std::optional<std::string> language;    // a known code: "de" or "en"
  bool autopilot = false;
  bool fullscreen = false;
  bool windowed = false;  // a window, whatever the settings file says
  std::optional<int> scale;
  bool integerScale = false;
  bool mute = false;
  bool sound = false;    // sound, whatever the settings file says
  bool noPause = false;  // the game runs on while the window is in the background
  bool noMouse = false;
  bool noJoystick = false;
  bool help = false;
  bool version = false;
};

// The time limit a headless run has when none is given.
constexpr platform::Nanos kDefaultHeadlessMaxTime = 3600 * platform::kSecond;

// Parses argv[1..argc-1]. Returns false with a one-line `error` (without the
// program's name) for an unknown option, a missing or bad argument, an option
// given twice or a stray argument.
bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& error);

std::string HelpText();
// The manual page's OPTIONS section, in roff.
std::string ManualOptionsSection();
std::string VersionText();

}  // namespace app
