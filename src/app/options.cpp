/*
 * Turns the command line into an Options and builds the --help and --version texts. ParseOptions
 * looks each argument up in the option table and lets the kind of its target decide how the value
 * is stored, so a new option of a known kind needs an entry there and no branch here. Parsing
 * stops at the first mistake. HelpText walks the same table for the option lines and adds fixed
 * text around them.
 */
#include "options.h"

#include <algorithm>
#include <string_view>
#include <variant>

#include "app/option_table.h"
#include "hosts/common/script.h"

namespace app {

namespace {

#ifndef ROTORFLUG_VERSION
#define ROTORFLUG_VERSION "unknown"
#endif

// A field that is set therefore never holds an empty text, and its being set is what reveals a
// repeat. On failure the field keeps what it had.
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

// --help's column of the options' texts.
constexpr std::size_t kHelpColumn = 24;

}  // namespace

// Starts from defaults, so nothing of an earlier parse survives; after a false return `o` holds
// whatever was read before the mistake.
bool ParseOptions(int argc, const char* const* argv, Options& o, std::string& error) {
  o = Options{};
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) break;
    std::string_view arg = argv[i];
    std::string_view name = arg;
    std::optional<std::string_view> value;
    std::size_t eq = arg.find('=');
    // Split at the first '=' only: "--script=a=b" gives the name "--script" and the value "a=b".
    // An argument without leading dashes stays whole.
    if (arg.substr(0, 2) == "--" && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    const OptionSpec* spec = FindOption(name);
    if (spec && spec->argument.empty()) {
      if (value) {
        error = std::string(name) + " takes no argument";
        return false;
      }
      // The table must pair an empty argument text with a bool target, or std::get throws.
      // Repeating a switch is harmless, unlike repeating a text.
      o.*std::get<bool Options::*>(spec->sets) = true;
      continue;
    }
    if (!spec) {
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
      // The next argument is taken whatever it looks like: "--script --mute" makes "--mute" the
      // script's name.
      value = argv[++i];
    }
    bool ok = true;
    if (auto* text = std::get_if<std::optional<std::string> Options::*>(&spec->sets)) {
      ok = SetOnce(o.**text, name, *value, error);
    } else if (auto* parse = std::get_if<ParseArgument>(&spec->sets)) {
      ok = (*parse)(*value, o, error);
    } else if (auto* two = std::get_if<TwoTexts>(&spec->sets)) {
      // The first text may come after '=' or as the next argument; the second is always the next
      // argument after it.
      ok = SetOnce(o.*two->first, name, *value, error);
      if (ok && (i + 1 >= argc || !argv[i + 1])) {
        error = std::string(two->missingSecond);
        return false;
      }
      if (ok) ok = SetOnce(o.*two->second, name, argv[++i], error);
    }
    if (!ok) return false;
  }
  // Checked after the loop, so the order of the two switches does not matter. Both names must be
  // switches in the table, as the lookup is used unchecked.
  for (const OptionConflict& c : OptionConflicts()) {
    if (o.*std::get<bool Options::*>(FindOption(c.first)->sets) &&
        o.*std::get<bool Options::*>(FindOption(c.second)->sets)) {
      error = std::string(c.first) + " and " + std::string(c.second) + " cannot be used together";
      return false;
    }
  }
  return true;
}

std::string HelpText() {
  std::string text =
      "Usage: rotorflug [OPTION]...\n"
      "Fly the helicopter through six levels of scrolling landscape.\n"
      "\n";
  for (const OptionSpec& spec : OptionTable()) {
    std::string label = "  ";
    label.append(spec.name);
    if (!spec.argument.empty()) label.append(" ").append(spec.argument);
    std::string_view lines = spec.help;
    // `<=` gives an option with an empty help text its line too; at the last line `end` is the
    // size, so the next `start` passes it and ends the loop.
    for (std::size_t start = 0, end = 0; start <= lines.size(); start = end + 1) {
      end = std::min(lines.find('\n', start), lines.size());
      // At least two blanks follow the label: 15 characters are padded to 24, but 23 become 25.
      // Later lines start from an empty label and so get 24 blanks.
      label.resize(std::max(label.size() + 2, kHelpColumn), ' ');
      text.append(label).append(lines.substr(start, end - start)).append("\n");
      label.clear();
    }
  }
  // Written by hand, not from the table: changed keys, script actions or exit codes must be
  // changed here too.
  text +=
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
  return text;
}

std::string VersionText() {
  return std::string("rotorflug ") + ROTORFLUG_VERSION + "\n";
}

}  // namespace app
