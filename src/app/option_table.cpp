/*
 * Holds the command line's options as one table, each row joining a name and its argument's name
 * to a handler, the help text and the manual's roff text. A handler is a pointer to a member of
 * Options, a pair of them for an option with two arguments, or one of the parse functions here for
 * values that need checking. Those functions share a contract: on success they store the value and
 * return true, on failure they set `error`, return false and leave Options untouched. FindOption
 * looks a row up by name, while OptionTable and OptionConflicts hand out the whole arrays.
 */
#include "option_table.h"

#include <algorithm>
#include <iterator>

#include "hosts/common/script.h"
#include "texts/language.h"

namespace app {

namespace {

bool ParseMaxTime(std::string_view value, Options& o, std::string& error) {
  // The optional doubles as the mark that the option was seen, so a second --max-time is refused
  // even when it repeats the same value.
  if (o.maxTime) {
    error = "--max-time is given twice";
    return false;
  }
  // Seconds, whole or with decimals: the script's time syntax with its unit fixed.
  bool plain = !value.empty();
  // Only digits and points may pass, because the unit is appended below: "5m" would otherwise turn
  // into "5ms" and be read as milliseconds. Signs and spaces are stopped here too.
  for (char c : value) plain = plain && ((c >= '0' && c <= '9') || c == '.');
  std::optional<platform::Nanos> t;
  // "1.5" is parsed as "1.5s". Text that passes the character check but is no number, such as a
  // lone point, is left for ParseTime to judge.
  if (plain) t = hosts::ParseTime(std::string(value) + "s");
  // Zero is refused along with what did not parse; `t` is tested first because it is empty for a
  // value that was not plain.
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
  // Two digits are enough for the highest scale, 16, and keep n at 99 or less. Leading zeros count
  // towards the length, so "08" is 8 but "008" is refused.
  bool ok = !value.empty() && value.size() <= 2;
  for (char c : value) {
    ok = ok && c >= '0' && c <= '9';
    if (!ok) break;  // a long or stray argument must not overflow the number
    // For "16", n goes from 0 to 1 and then to 1 * 10 + 6 = 16.
    n = n * 10 + (c - '0');
  }
  // The range needs its own check, since "0" and "17" both get through the loop.
  if (!ok || n < 1 || n > 16) {
    error = "--scale needs a whole number from 1 to 16, not " + hosts::QuoteForMessage(value);
    return false;
  }
  o.scale = n;
  return true;
}

bool ParseScreenshot(std::string_view value, Options& o, std::string& error) {
  // The first colon splits the value, so the file name may hold more of them: "1500:a:b.png" is
  // time 1500 and file "a:b.png".
  std::size_t colon = value.find(':');
  std::optional<platform::Nanos> t;
  if (colon != std::string_view::npos) t = hosts::ParseTime(value.substr(0, colon));
  // Without a colon `t` stays empty and the test ends there, so colon + 1 is worked out only for a
  // real position. It equals the size when nothing follows the colon, as in "1500:", which names
  // no file.
  if (!t || colon + 1 == value.size()) {
    error = "--screenshot needs MS:FILE, not " + hosts::QuoteForMessage(value);
    return false;
  }
  // Requests are appended in the order given, with no sorting by time and no check for duplicates;
  // this is the one parser here that accepts its option more than once.
  o.screenshots.push_back({*t, std::string(value.substr(colon + 1))});
  return true;
}

bool ParseLanguage(std::string_view value, Options& o, std::string& error) {
  if (o.language) {
    error = "--language is given twice";
    return false;
  }
  // The lookup serves only as a check: what is kept is the code's text, not the language found. An
  // unknown code is refused here, with the known ones listed in the message.
  if (!texts::LanguageOfCode(value)) {
    error = "--language needs a language code (" + std::string(texts::KnownLanguageCodes()) +
            "), not " + hosts::QuoteForMessage(value);
    return false;
  }
  o.language = std::string(value);
  return true;
}

// In the order --help and the manual list them.
const OptionSpec kOptions[] = {
    {"--headless", "", &Options::headless,
     "no window and no sound device; the PC runs on virtual\n"
     "time as fast as it can",
     R"(No window and no sound device; the PC runs on virtual time as fast as it can.)"},
    {"--script", "FILE", &Options::script,
     "input events to apply, one per line: TIME ACTION [ARGS]",
     R"(Input events to apply, one per line:
.I TIME ACTION
.RI [ ARGUMENTS ].
TIME is milliseconds (1500 or 1500ms) or seconds (1.5s) since the start, or
with a leading + after the previous line.
Actions: key NAME, type TEXT, mouse-move DX DY, mouse-down left|right,
mouse-up left|right, click, joy-axis X, joy-down 1|2, joy-up 1|2,
screenshot FILE.)"},
    {"--trace", "FILE", &Options::trace, "a JSON Lines trace of the game",
     R"(A JSON Lines trace of the game: screens, frames of play and the exit.)"},
    {"--screenshot", "MS:FILE", &ParseScreenshot,
     "a PNG (320 x 200, RGB) of the picture shown at the first\n"
     "retrace at or after virtual time MS milliseconds;\n"
     "may be given many times",
     R"(A PNG (320\(mu200, RGB) of the picture shown at the first retrace at or after
virtual time MS milliseconds; may be given many times.)"},
    {"--wav", "FILE", &Options::wav,
     "the speaker's sound over the whole run: WAV, mono,\n"
     "16-bit, 44100 Hz (to a pipe, as a stream: its\n"
     "header's sizes are 0xFFFFFFFF)",
     R"(The speaker's sound over the whole run: WAV, mono, 16-bit, 44100 Hz. A
pipe gets it as a stream, its header's sizes 0xFFFFFFFF.)"},
    {"--max-time", "SECONDS", &ParseMaxTime,
     "stop at this virtual time with exit code 124\n"
     "(default in headless mode: 3600)",
     R"(Stop at this virtual time, with one line on standard error and exit code 124
(default in headless mode: 3600).)"},
    {"--data-dir", "DIR", &Options::dataDir,
     "directory of the level files and l.dat\n"
     "(default: the program's own directory when the levels\n"
     "are there; an installed copy reads its share directory\n"
     "and keeps l.dat in ~/.local/share/rotorflug)",
     R"(The directory of the level files and of
.IR l.dat ;
see
.BR FILES .)"},
    {"--no-mouse", "", &Options::noMouse, "no mouse driver is installed",
     R"(No mouse driver is installed.)"},
    {"--no-joystick", "", &Options::noJoystick, "nothing is plugged into the game port",
     R"(Nothing is plugged into the game port; the keys that stand for the joystick
are keys again.)"},
    {"--record", "FILE", &Options::record,
     "write the game as a recording: how it started (levels,\n"
     "table, options) and the input as the PC received it;\n"
     "--script FILE replays the same game anywhere",
     R"(Writes the game as a recording: a header that says how it started (the
program's version, the six level files by their SHA-256 and, when they are
not the shipped ones, the files themselves, the high-score table, the options
that change the game) and the input as the PC received it, at its virtual
times, with the game's final moment as its last line.
.B \-\-script
.I FILE
replays the same game anywhere, from its own start in a directory of its
own: it never reads or writes the player's
.IR l.dat .
A recording whose levels are neither shipped nor in it is refused with one
line.)"},
    {"--verify", "FILE", &Options::verify,
     "replay a recording headless as fast as possible and\n"
     "print its result as JSON (exit 0 when it replays\n"
     "cleanly to its recorded end)",
     R"(Replays a recording headless as fast as it can and prints one JSON object
on standard output: its versions and level set, the screens reached, each
game's score, levels completed, whether it was won, the name typed into the
table with its rank, the virtual time played, the exit code and whether the
game ended where the recording says. Exits 0 when the recording replays
cleanly to its end, 1 when it does not, 2 when it cannot be replayed.)"},
    {"--submit", "URL FILE",
     TwoTexts{&Options::submit, &Options::submitFile,
              "--submit needs the board's URL and a recording"},
     "send a recording to the high-score board at URL, which\n"
     "replays it; print what the replay showed as JSON\n"
     "(exit 0 when it is verified and stored)",
     R"(Sends the recording FILE to the high-score board at URL
.RB ( http:// " or " https:// ),
which replays it and ranks only what the replay shows, and prints the
board's answer as JSON. Exits 0 when the game is verified and stored, 1 when
the board refuses it or cannot be reached, 2 for a bad URL or a file that
cannot be read.)"},
    {"--autopilot", "", &Options::autopilot, "the game plays itself with the joystick",
     R"(The game plays itself with the joystick.)"},
    {"--language", "CODE", &ParseLanguage, "the texts in German (de, the default) or English (en)",
     R"(The language of the game's and the window's texts:
.B de
for German, the game's own and the default, or
.B en
for English.
It overrides the settings file's
.BR language .
A recording names the language it was played in, and its replay shows
that one.)"},
    {"--fullscreen", "", &Options::fullscreen, "start in full screen (F11 or Alt+Enter switches)",
     R"(Start in full screen.)"},
    {"--windowed", "", &Options::windowed, "start in a window (undoes fullscreen = yes)",
     R"(Start in a window, whatever the settings file says.)"},
    {"--scale", "N", &ParseScale, "start with a window of 320N x 240N pixels (default 3)",
     R"(Start with a window of 320N\(mu240N pixels, N from 1 to 16 (default 3).)"},
    {"--integer-scale", "", &Options::integerScale, "scale the picture by whole multiples only",
     R"(Scale the picture by whole multiples only.)"},
    {"--mute", "", &Options::mute, "no sound (F8 switches)", R"(No sound.)"},
    {"--sound", "", &Options::sound, "sound (undoes mute = yes)",
     R"(Sound, whatever the settings file says.)"},
    {"--no-pause", "", &Options::noPause,
     "keep playing while the window is in the background\n"
     "(by default the game stops while it has no focus)",
     R"(Keep playing while the window is in the background (by default the game
stops while the window has no focus or is minimised).)"},
    {"--help", "", &Options::help, "show this help and exit", R"(Show the options and exit.)"},
    {"--version", "", &Options::version, "show the version and exit",
     R"(Show the version and exit.)"},
};

// Pairs of options with opposite effects, spelled exactly as in the table above, dashes included.
// A name changed there has to be changed here as well.
const OptionConflict kConflicts[] = {
    {"--fullscreen", "--windowed"},
    {"--mute", "--sound"},
};

}  // namespace

// The span views a constant array that lives as long as the program, so callers may keep it or
// pointers into it.
std::span<const OptionSpec> OptionTable() {
  return kOptions;
}

std::span<const OptionConflict> OptionConflicts() {
  return kConflicts;
}

// The whole name must match, dashes included: "--scale" is found, while "scale", "--sca" and
// "--scale=4" give nullptr. The search runs through the rows in order, so if two had the same name
// the first would win.
const OptionSpec* FindOption(std::string_view name) {
  auto it = std::find_if(std::begin(kOptions), std::end(kOptions),
                         [name](const OptionSpec& o) { return o.name == name; });
  // The pointer refers to the row in the table itself, not to a copy, so it stays valid and the
  // caller must not free it.
  return it == std::end(kOptions) ? nullptr : &*it;
}

}  // namespace app
