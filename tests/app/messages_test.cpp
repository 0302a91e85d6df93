// File names and settings text from outside reach the terminal in one-line
// messages: a control character in them is written as an escape, never sent.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/settings_file.h"
#include "app_test_support.h"
#include "platform/pc.h"

namespace {

using rotorflug::testing::FreshDir;
using rotorflug::testing::RunProgram;
using rotorflug::testing::WriteFile;

// Directories of this test process's own (parallel runs never share one),
// removed at the end.
TEST(Messages, PathsWithControlCharactersAreEscaped) {
  const std::string dir = FreshDir("messages_" + std::to_string(::getpid()));
  // The directory is really created, so this run gets past the --data-dir check that stops the
  // first case and reaches the level report, which prints the name.
  const std::string noLevels = dir + "/le\x1b" + "vels\n";
  std::filesystem::create_directories(noLevels);
  // Acts as a game that cannot open level 1. The last case depends on it: its expected line comes
  // from this trace event, not from a check of the command line.
  auto levelMissing = [] { pc::Trace("\"event\":\"levelFile\",\"level\":1,\"fault\":\"open\""); };
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string none = ": No such file or directory\n";
  // Escape, newline, return and tab come out in short forms (\e, \n, \r, \t); byte 7 is expected
  // as the hex form \x07.
  const Case cases[] = {
      {{"--data-dir", dir + "/no\x1b[2J"}, "rotorflug: --data-dir " + dir + "/no\\e[2J" + none},
      {{"--headless", "--trace", dir + "/no\n/t"},
       "rotorflug: cannot write " + dir + "/no\\n/t" + none},
      {{"--headless", "--wav", dir + "/no\r/s.wav"},
       "rotorflug: cannot write " + dir + "/no\\r/s.wav" + none},
      {{"--headless", "--record", dir + "/no\x07/r"},
       "rotorflug: cannot write " + dir + "/no\\x07/r" + none},
      {{"--headless", "--screenshot", "0:" + dir + "/no\t/a.png"},
       "rotorflug: cannot write screenshot " + dir + "/no\\t/a.png" + none},
      {{"--headless", "--data-dir", noLevels},
       "rotorflug: no complete set of level files (lev1.lev to lev6.lev) in " + dir +
           "/le\\evels\\n (--data-dir)\n"},
  };
  for (const Case& c : cases) {
    auto r = RunProgram(c.args, levelMissing);
    EXPECT_EQ(r.err, c.err);
  }
  std::filesystem::remove_all(dir);
}

TEST(Messages, SettingsWarningsEscapeTheFileAndItsText) {
  const std::string dir = FreshDir("messages_settings_" + std::to_string(::getpid()));
  // The literal is split because a hex escape takes in as many hex digits as follow it: unsplit,
  // the f of "flug" would become part of \x1b.
  const std::string path = dir + "/rotor\x1b" + "flug.conf";
  WriteFile(path, "[window]\nscale = \x1b[31m\nfo\x1bo = 1\n");
  std::vector<std::string> warnings;
  app::ReadSettings(
      path, [](const std::string&) { return true; }, warnings);
  const std::string shown = dir + "/rotor\\eflug.conf";
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          shown + ":2: scale must be a whole number from 1 to 16, not \"\\e[31m\"; "
                                  "the default is used",
                          shown + ":3: unknown setting fo\\eo in [window]"}));
  std::filesystem::remove_all(dir);
}

}  // namespace
