/*
 * Checks the command line at three depths: the parser called directly with an argv, the whole
 * program run with a game that merely notes whether it started, and the option table compared with
 * the texts made from it. The parser tests expect either filled options or one exact error; the
 * program tests expect that error on stderr with exit code 2. The last test reads the option names
 * back out of the help text and the manual page, so an option added, renamed or moved in one place
 * must match in the others.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/option_table.h"

#include "app_test_support.h"

namespace {

using platform::kMillisecond;
using platform::kSecond;
using rotorflug::testing::RunProgram;

// Parses arguments that are expected to be valid. A failure is reported with the parser's own
// message but does not stop the caller, since gtest's fatal ASSERT macros cannot be used in a
// function that returns a value.
app::Options MustParse(std::vector<const char*> args) {
  // The parser is given a C-style argv, whose first entry is the program's name.
  args.insert(args.begin(), "rotorflug");
  app::Options o;
  std::string error;
  EXPECT_TRUE(app::ParseOptions(static_cast<int>(args.size()), args.data(), o, error)) << error;
  return o;
}

TEST(ParseOptionsTest, EveryOption) {
  // Both spellings, "--name value" and "--name=value", are mixed on purpose, and --screenshot is
  // given twice because it may be repeated, unlike --script or --max-time.
  app::Options o =
      MustParse({"--headless", "--script", "in.txt", "--trace=t.jsonl", "--screenshot",
                 "1500:a.png", "--screenshot=2.5s:b:c.png", "--wav", "s.wav", "--max-time", "12.5",
                 "--data-dir", "/d", "--no-mouse", "--no-joystick", "--language=en"});
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.script, "in.txt");
  EXPECT_EQ(o.trace, "t.jsonl");
  EXPECT_EQ(o.wav, "s.wav");
  EXPECT_EQ(o.dataDir, "/d");
  EXPECT_EQ(o.maxTime, 12 * kSecond + 500 * kMillisecond);
  EXPECT_TRUE(o.noMouse);
  EXPECT_TRUE(o.noJoystick);
  EXPECT_EQ(o.language, "en");
  // A bare time is in milliseconds and the suffix s means seconds, so 2.5s becomes 2500 ms. The
  // first colon ends the time; later ones belong to the file name, which gives "b:c.png".
  EXPECT_EQ(o.screenshots, (std::vector<hosts::ScreenshotRequest>{
                               {1500 * kMillisecond, "a.png"}, {2500 * kMillisecond, "b:c.png"}}));
  EXPECT_FALSE(o.help || o.version);

  // With no arguments nothing is switched on and no time limit is set by the parser.
  app::Options none = MustParse({});
  EXPECT_FALSE(none.headless || none.noMouse || none.noJoystick || none.maxTime || none.script ||
               none.language);
}

struct BadCase {
  std::vector<const char*> args;
  const char* error;
};

TEST(ParseOptionsTest, MistakesAreNamed) {
  // Messages are compared whole. A few rules show here: a conflict is worded in a fixed order, so
  // --sound --mute is reported as "--mute and --sound"; an unknown option is named without its
  // "=3"; a value starting with a dash, as in --max-time -5, is still taken as the argument; and
  // "10s" is refused for --max-time although --screenshot accepts a suffix.
  const BadCase cases[] = {
      {{"--fullscreen=1"}, "--fullscreen takes no argument"},
      {{"--scale", "0"}, "--scale needs a whole number from 1 to 16, not '0'"},
      {{"--scale", "x"}, "--scale needs a whole number from 1 to 16, not 'x'"},
      {{"--record"}, "--record needs an argument"},
      {{"--submit", "http://board"}, "--submit needs the board's URL and a recording"},
      {{"-h"}, "unknown option '-h' (try --help)"},
      {{"--bogus=3"}, "unknown option '--bogus' (try --help)"},
      {{"level1"}, "unexpected argument 'level1'"},
      {{"--fullscreen", "--windowed"}, "--fullscreen and --windowed cannot be used together"},
      {{"--sound", "--mute"}, "--mute and --sound cannot be used together"},
      {{"--script"}, "--script needs an argument"},
      {{"--headless", "--trace"}, "--trace needs an argument"},
      {{"--script="}, "--script needs a non-empty argument"},
      {{"--script", "a", "--script", "b"}, "--script is given twice"},
      {{"--headless=yes"}, "--headless takes no argument"},
      {{"--max-time", "0"}, "--max-time needs a number of seconds greater than 0, not '0'"},
      {{"--max-time", "-5"}, "--max-time needs a number of seconds greater than 0, not '-5'"},
      {{"--max-time", "10s"}, "--max-time needs a number of seconds greater than 0, not '10s'"},
      {{"--max-time", "ten"}, "--max-time needs a number of seconds greater than 0, not 'ten'"},
      {{"--max-time", "5", "--max-time", "6"}, "--max-time is given twice"},
      {{"--screenshot", "a.png"}, "--screenshot needs MS:FILE, not 'a.png'"},
      {{"--screenshot", "x:a.png"}, "--screenshot needs MS:FILE, not 'x:a.png'"},
      {{"--screenshot", "100:"}, "--screenshot needs MS:FILE, not '100:'"},
      {{"--language", "fr"}, "--language needs a language code (de, en), not 'fr'"},
      {{"--language=DE"}, "--language needs a language code (de, en), not 'DE'"},
      {{"--language="}, "--language needs a language code (de, en), not ''"},
      {{"--language", "de", "--language", "en"}, "--language is given twice"},
  };
  for (const BadCase& c : cases) {
    std::vector<const char*> args = c.args;
    args.insert(args.begin(), "rotorflug");
    // Fresh options for each case, so that nothing set by an earlier one can count as given twice
    // or conflict.
    app::Options o;
    std::string error;
    EXPECT_FALSE(app::ParseOptions(static_cast<int>(args.size()), args.data(), o, error))
        << c.error;
    EXPECT_EQ(error, c.error);
  }
}

// Any argv gives options or one line of error, never a crash.
TEST(ParseOptionsTest, ArbitraryArgumentsNeverBreakTheParser) {
  // The fixed seed makes the same argument lists on every run, so a failure can be repeated.
  std::mt19937 rng(99);
  // Chosen to collide: options without their value, empty values, lone dashes, a byte that is not
  // valid UTF-8 followed by a newline, and a time of twenty nines, which is beyond the range of a
  // 64-bit integer.
  const char* pieces[] = {"--script",
                          "--trace=",
                          "--screenshot",
                          "1:",
                          ":x",
                          "--max-time",
                          "--max-time=",
                          "1e9",
                          ".",
                          "--",
                          "-",
                          "",
                          "=",
                          "--headless=",
                          "--data-dir",
                          "\xFF\n",
                          "99999999999999999999:a",
                          "--wav",
                          "--help"};
  for (int round = 0; round < 2000; ++round) {
    std::vector<const char*> args = {"rotorflug"};
    // From 0 to 5 arguments after the program's name.
    int n = static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i) args.push_back(pieces[rng() % std::size(pieces)]);
    app::Options o;
    std::string error;
    // A successful parse is not examined further, since some random lists are valid, such as an
    // empty one.
    if (!app::ParseOptions(static_cast<int>(args.size()), args.data(), o, error)) {
      EXPECT_FALSE(error.empty());
      // One piece contains a newline, so quoting an argument unchanged in the error would break
      // the one-line rule.
      EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
  }
}

// A mistake on the command line: one line on stderr that names it, exit code 2,
// and the game never starts.
TEST(CommandLineTest, ErrorsStopBeforeTheGameStarts) {
  std::string dir = rotorflug::testing::FreshDir("errors");
  rotorflug::testing::WriteFile(dir + "/bad.txt", "100 key a\n\n200 kez b\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Only the first two cases give --headless. The others must report their own mistake even where
  // there is no display, so the files are checked before a window is wanted. A mistake inside a
  // script starts with FILE:LINE instead of the program's name.
  const Case cases[] = {
      {{"--headless", "--frobnicate"}, "rotorflug: unknown option '--frobnicate' (try --help)\n"},
      {{"--headless", "--script"}, "rotorflug: --script needs an argument\n"},
      {{"--script", dir + "/missing.txt"},
       "rotorflug: cannot read script " + dir + "/missing.txt: No such file or directory\n"},
      {{"--script", dir + "/bad.txt"}, dir + "/bad.txt:3: unknown action 'kez'\n"},
      {{"--data-dir", dir + "/nowhere"},
       "rotorflug: --data-dir " + dir + "/nowhere: No such file or directory\n"},
      {{"--data-dir", dir + "/bad.txt"},
       "rotorflug: --data-dir " + dir + "/bad.txt: not a directory\n"},
      {{"--trace", dir + "/no/t.jsonl"},
       "rotorflug: cannot write " + dir + "/no/t.jsonl: No such file or directory\n"},
      {{"--wav", dir + "/no/s.wav"},
       "rotorflug: cannot write " + dir + "/no/s.wav: No such file or directory\n"},
      {{"--screenshot", "100:" + dir + "/no/a.png"},
       "rotorflug: cannot write screenshot " + dir + "/no/a.png: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    bool started = false;
    // The lambda takes the place of the game; the flag shows whether the program got as far as
    // calling it.
    auto r = RunProgram(c.args, [&] { started = true; });
    EXPECT_EQ(r.code, 2) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(started) << c.err;
  }
}

TEST(CommandLineTest, HelpAndVersionGoToStandardOutput) {
  bool started = false;
  auto help = RunProgram({"--help"}, [&] { started = true; });
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.err, "");
  // rfind with position 0 can match only at the start of the text, so this is a prefix test.
  EXPECT_EQ(help.out.rfind("Usage: rotorflug [OPTION]...\n", 0), 0u);
  for (const char* option :
       {"--headless", "--script FILE", "--trace FILE", "--screenshot MS:FILE", "--wav FILE",
        "--max-time SECONDS", "--data-dir DIR", "--no-mouse", "--no-joystick", "--record FILE",
        "--autopilot", "--language CODE", "--fullscreen", "--scale N", "--integer-scale", "--mute",
        "--no-pause", "--help", "--version"}) {
    // Looks for presence alone; order and completeness are compared against the table further
    // down.
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  auto version = RunProgram({"--version"}, [&] { started = true; });
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("rotorflug ", 0), 0u);
  EXPECT_EQ(version.out.back(), '\n');
  // Both runs share the flag, so this one check covers --help and --version.
  EXPECT_FALSE(started);
}

// The options as --help lists them: "--name ARG", in its order.
std::vector<std::string> OptionsInHelp(const std::string& help) {
  std::vector<std::string> names;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) {
    // Skips the usage line, blank lines and continuation lines: an option starts after exactly two
    // blanks.
    if (line.rfind("  --", 0) != 0) continue;
    // The name runs from column 2 to the next pair of blanks. For "  --script FILE  text" the pair
    // is at 15, giving 13 characters, "--script FILE". Without such a pair the length is still
    // huge and substr stops at the end of the line.
    names.push_back(line.substr(2, line.find("  ", 2) - 2));
  }
  return names;
}

// The options the manual's OPTIONS section heads its paragraphs with, as
// "--name ARG": the words of each .B or .BI line after .TP run together.
std::vector<std::string> OptionsInManual(const std::string& page) {
  std::vector<std::string> names;
  // The section must exist: if find fails, substr throws. The caller therefore asserts the heading
  // is there before passing in a page read from disk.
  std::istringstream in(page.substr(page.find(".SH OPTIONS\n")));
  std::string line;
  // Drops the section's own heading, which would otherwise end the loop below at once.
  std::getline(in, line);
  for (bool heading = false; std::getline(in, line) && line.rfind(".SH ", 0) != 0;) {
    if (heading) {
      std::string name;
      bool quoted = false;
      // Starts after the macro's name. Blanks between words are dropped and quoted ones kept, so
      // .BI "\-\-script " FILE gives "\-\-script FILE".
      for (char c : line.substr(line.find(' ') + 1)) {
        if (c == '"') quoted = !quoted;
        if (c != '"' && (c != ' ' || quoted)) name += c;
      }
      // Removes the backslash alone and leaves the hyphen, turning "\-\-script" into "--script".
      for (std::size_t at; (at = name.find("\\-")) != std::string::npos;) name.erase(at, 1);
      names.push_back(name);
    }
    // Set after the line is handled, so it applies to the line that follows .TP.
    heading = line == ".TP";
  }
  return names;
}

// The table, --help and the installed manual page name the same options with
// the same arguments, in the same order, and nothing else.
TEST(OptionTableTest, HelpAndManualPageNameEveryOptionOfTheTable) {
  std::vector<std::string> table;
  for (const app::OptionSpec& spec : app::OptionTable()) {
    std::string name(spec.name);
    // Builds the same "--name ARG" form that the two readers above return, or the bare name for a
    // switch.
    if (!spec.argument.empty()) name.append(" ").append(spec.argument);
    table.push_back(name);
    EXPECT_FALSE(spec.help.empty() || spec.manual.empty()) << name;
  }
  EXPECT_EQ(OptionsInHelp(app::HelpText()), table);
  EXPECT_EQ(OptionsInManual(app::ManualOptionsSection()), table);

  const char* bin = std::getenv("ROTORFLUG_BIN_DIR");
  // The skip returns from the test, so what follows runs only with the variable set; the two
  // comparisons above have been made by then.
  if (!bin) GTEST_SKIP() << "ROTORFLUG_BIN_DIR is not set";
  const std::string path = std::string(bin) + "/packaging/rotorflug.6";
  const std::string page = rotorflug::testing::ReadFile(path);
  ASSERT_NE(page.find(".SH OPTIONS\n"), std::string::npos) << path << " has no OPTIONS";
  EXPECT_EQ(page.find('@'), std::string::npos) << path << " has a placeholder left";
  EXPECT_EQ(OptionsInManual(page), table) << path;
  // Every switch that the parser refuses beside another is one of the table's.
  for (const app::OptionConflict& c : app::OptionConflicts()) {
    for (std::string_view name : {c.first, c.second}) {
      // Fatal, because the next line uses the pointer.
      ASSERT_NE(app::FindOption(name), nullptr) << name;
      EXPECT_TRUE(app::FindOption(name)->argument.empty()) << name;
    }
  }
}

}  // namespace
