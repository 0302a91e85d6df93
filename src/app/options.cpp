#include "options.h"

#include <string_view>

namespace app {

namespace {

#ifndef ROTORFLUG_VERSION
#define ROTORFLUG_VERSION "unknown"
#endif

// Options that take an argument, by name; the rest are switches.
bool TakesArgument(std::string_view name) {
  return name == "--script" || name == "--trace" || name == "--screenshot" || name == "--wav" ||
         name == "--max-time" || name == "--data-dir" || name == "--record" || name == "--scale" ||
         name == "--verify" || name == "--submit";
}

bool IsSwitch(std::string_view name) {
  return name == "--headless" || name == "--no-mouse" || name == "--no-joystick" ||
         name == "--help" || name == "--version" || name == "--autopilot" ||
         name == "--fullscreen" || name == "--windowed" || name == "--integer-scale" ||
         name == "--mute" || name == "--sound" || name == "--no-pause";
}

bool SetOnce(std::optional<std::string>& field, std::string_view name, std::string_view value,
             std::string& error) {
  if (field) {
    error = std::string(name) + " is given twice";
    return false;
  }
  if (value.empty()) {
    error = std::string(name) + " needs a non-empty argument";
    return false;
  }
  field = std::string(value);
  return true;
}

bool ParseMaxTime(std::string_view value, Options& o, std::string& error) {
  if (o.maxTime) {
    error = "--max-time is given twice";
    return false;
  }
  // Seconds, whole or with decimals: the script's time syntax with its unit fixed.
  bool plain = !value.empty();
  for (char c : value) plain = plain && ((c >= '0' && c <= '9') || c == '.');
  std::optional<platform::Nanos> t;
  if (plain) t = hosts::ParseTime(std::string(value) + "s");
  if (!t || *t <= 0) {
    error =
        "--max-time needs a number of seconds greater than 0, not " + hosts::QuoteForMessage(value);
    return false;
  }
  o.maxTime = *t;
  return true;
}

bool ParseScale(std::string_view value, Options& o, std::string& error) {
  if (o.scale) {
    error = "--scale is given twice";
    return false;
  }
  int n = 0;
  bool ok = !value.empty() && value.size() <= 2;
  for (char c : value) {
    ok = ok && c >= '0' && c <= '9';
    if (!ok) break;  // a long or stray argument must not overflow the number
    n = n * 10 + (c - '0');
  }
  if (!ok || n < 1 || n > 16) {
    error = "--scale needs a whole number from 1 to 16, not " + hosts::QuoteForMessage(value);
    return false;
  }
  o.scale = n;
  return true;
}

bool ParseScreenshot(std::string_view value, Options& o, std::string& error) {
  std::size_t colon = value.find(':');
  std::optional<platform::Nanos> t;
  if (colon != std::string_view::npos) t = hosts::ParseTime(value.substr(0, colon));
  if (!t || colon + 1 == value.size()) {
    error = "--screenshot needs MS:FILE, not " + hosts::QuoteForMessage(value);
    return false;
  }
  o.screenshots.push_back({*t, std::string(value.substr(colon + 1))});
  return true;
}

}  // namespace

bool ParseOptions(int argc, const char* const* argv, Options& o, std::string& error) {
  o = Options{};
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) break;
    std::string_view arg = argv[i];
    std::string_view name = arg;
    std::optional<std::string_view> value;
    std::size_t eq = arg.find('=');
    if (arg.substr(0, 2) == "--" && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    if (IsSwitch(name)) {
      if (value) {
        error = std::string(name) + " takes no argument";
        return false;
      }
      if (name == "--headless") o.headless = true;
      if (name == "--no-mouse") o.noMouse = true;
      if (name == "--no-joystick") o.noJoystick = true;
      if (name == "--help") o.help = true;
      if (name == "--version") o.version = true;
      if (name == "--autopilot") o.autopilot = true;
      if (name == "--fullscreen") o.fullscreen = true;
      if (name == "--integer-scale") o.integerScale = true;
      if (name == "--windowed") o.windowed = true;
      if (name == "--mute") o.mute = true;
      if (name == "--sound") o.sound = true;
      if (name == "--no-pause") o.noPause = true;
      continue;
    }
    if (!TakesArgument(name)) {
      if (arg.substr(0, 1) == "-") {
        error = "unknown option " + hosts::QuoteForMessage(name) + " (try --help)";
      } else {
        error = "unexpected argument " + hosts::QuoteForMessage(arg);
      }
      return false;
    }
    if (!value) {
      if (i + 1 >= argc || !argv[i + 1]) {
        error = std::string(name) + " needs an argument";
        return false;
      }
      value = argv[++i];
    }
    bool ok = true;
    if (name == "--script") ok = SetOnce(o.script, name, *value, error);
    if (name == "--trace") ok = SetOnce(o.trace, name, *value, error);
    if (name == "--wav") ok = SetOnce(o.wav, name, *value, error);
    if (name == "--data-dir") ok = SetOnce(o.dataDir, name, *value, error);
    if (name == "--max-time") ok = ParseMaxTime(*value, o, error);
    if (name == "--screenshot") ok = ParseScreenshot(*value, o, error);
    if (name == "--record") ok = SetOnce(o.record, name, *value, error);
    if (name == "--verify") ok = SetOnce(o.verify, name, *value, error);
    if (name == "--submit") {
      // The board's address, then the recording.
      ok = SetOnce(o.submit, name, *value, error);
      if (ok && (i + 1 >= argc || !argv[i + 1])) {
        error = "--submit needs the board's URL and a recording";
        return false;
      }
      if (ok) ok = SetOnce(o.submitFile, name, argv[++i], error);
    }
    if (name == "--scale") ok = ParseScale(*value, o, error);
    if (!ok) return false;
  }
  if (o.fullscreen && o.windowed) {
    error = "--fullscreen and --windowed cannot be used together";
    return false;
  }
  if (o.mute && o.sound) {
    error = "--mute and --sound cannot be used together";
    return false;
  }
  return true;
}

std::string HelpText() {
  return "Usage: rotorflug [OPTION]...\n"
         "Fly the helicopter through six levels of scrolling landscape.\n"
         "\n"
         "  --headless            no window and no sound device; the PC runs on virtual\n"
         "                        time as fast as it can\n"
         "  --script FILE         input events to apply, one per line: TIME ACTION [ARGS]\n"
         "  --trace FILE          a JSON Lines trace of the game\n"
         "  --screenshot MS:FILE  a PNG (320 x 200, RGB) of the picture shown at the first\n"
         "                        retrace at or after virtual time MS milliseconds;\n"
         "                        may be given many times\n"
         "  --wav FILE            the speaker's sound over the whole run: WAV, mono,\n"
         "                        16-bit, 44100 Hz (to a pipe, as a stream: its\n"
         "                        header's sizes are 0xFFFFFFFF)\n"
         "  --max-time SECONDS    stop at this virtual time with exit code 124\n"
         "                        (default in headless mode: 3600)\n"
         "  --data-dir DIR        directory of the level files and l.dat\n"
         "                        (default: the program's own directory when the levels\n"
         "                        are there; an installed copy reads its share directory\n"
         "                        and keeps l.dat in ~/.local/share/rotorflug)\n"
         "  --no-mouse            no mouse driver is installed\n"
         "  --no-joystick         nothing is plugged into the game port\n"
         "  --record FILE         write the game as a recording: how it started (levels,\n"
         "                        table, options) and the input as the PC received it;\n"
         "                        --script FILE replays the same game anywhere\n"
         "  --verify FILE         replay a recording headless as fast as possible and\n"
         "                        print its result as JSON (exit 0 when it replays\n"
         "                        cleanly to its recorded end)\n"
         "  --submit URL FILE     send a recording to the high-score board at URL, which\n"
         "                        replays it; print what the replay showed as JSON\n"
         "                        (exit 0 when it is verified and stored)\n"
         "  --autopilot           the game plays itself with the joystick\n"
         "  --fullscreen          start in full screen (F11 or Alt+Enter switches)\n"
         "  --windowed            start in a window (undoes fullscreen = yes)\n"
         "  --scale N             start with a window of 320N x 240N pixels (default 3)\n"
         "  --integer-scale       scale the picture by whole multiples only\n"
         "  --mute                no sound (F8 switches)\n"
         "  --sound               sound (undoes mute = yes)\n"
         "  --no-pause            keep playing while the window is in the background\n"
         "                        (by default the game stops while it has no focus)\n"
         "  --help                show this help and exit\n"
         "  --version             show the version and exit\n"
         "\n"
         "Controls: the mouse, or a joystick or gamepad (left stick or d-pad, A/X fire);\n"
         "without a gamepad the arrow keys Left and Right are the stick, Left Ctrl and\n"
         "Up its buttons. At the start-up prompt click, or press Left Ctrl, to choose.\n"
         "Esc gives up; Esc at the prompt or EXIT in the menu ends the game, as does\n"
         "closing the window. Pause stops the game and goes on, F8 switches the sound\n"
         "off and on, F9 and F10 turn it down and up, F11 or Alt+Enter switches full\n"
         "screen, F12 saves the picture (in the desktop's picture folder, else beside\n"
         "l.dat).\n"
         "\n"
         "Settings: ~/.config/rotorflug/rotorflug.conf ($XDG_CONFIG_HOME), an INI file\n"
         "of the window, sound and joystick keys; the command line overrides it, and\n"
         "the window's size and the sound set with F8 to F10 are written back to it.\n"
         "rotorflug(6) lists its settings.\n"
         "\n"
         "Script actions: key NAME, type TEXT, mouse-move DX DY, mouse-down left|right,\n"
         "mouse-up left|right, click, joy-axis X, joy-down 1|2, joy-up 1|2,\n"
         "screenshot FILE. TIME is 1500, 1500ms or 1.5s since the start, or +200ms\n"
         "after the previous line.\n"
         "\n"
         "Exit status: the game's own; 2 for a bad command line or script; 124 when\n"
         "the time limit is reached; 1 when the game ends well but a trace, WAV,\n"
         "recording or screenshot could not be written; 128 + N when signal N\n"
         "(SIGTERM, SIGINT, SIGHUP) ended the run (its files are finished first).\n";
}

std::string VersionText() {
  return std::string("rotorflug ") + ROTORFLUG_VERSION + "\n";
}

}  // namespace app
