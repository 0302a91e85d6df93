// Every way the program ends before a game starts: what the console shows,
// the exit code, and that no screen of the game came up.
#include <gtest/gtest.h>

#include "scenario_support.h"

namespace scenarios {
namespace {

void ExpectNoGameScreen(const Scenario& s) {
  std::vector<TraceLine> trace = s.Trace();
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(Screens(trace), std::vector<std::string>{"startup"});
  EXPECT_TRUE(trace.back().Is("exit"));
  EXPECT_EQ(trace.back().Int("code"), 0);
}

struct LevelFault {
  int file;
  bool missing;  // otherwise too short: ten rows and a half
};

class LevelFileFaultTest : public ::testing::TestWithParam<LevelFault> {};

TEST_P(LevelFileFaultTest, NamesTheFirstBadFileAndEndsWithCodeZero) {
  const LevelFault p = GetParam();
  std::string name = (p.missing ? "missing_" : "short_") + std::to_string(p.file);
  Scenario s{DataDir(name)};
  fs::path bad = s.dir / ("lev" + std::to_string(p.file) + ".lev");
  if (p.missing) {
    fs::remove(bad);
  } else {
    WriteBytes(bad, EmptyLevel(10) + std::string(8, '\0'));
  }
  // A later file that is missing as well is never reached.
  if (p.file < 6) fs::remove(s.dir / "lev6.lev");
  s.script = "100 click\n";

  ChildResult r = s.Run();
  EXPECT_EQ(r.code, 0) << r.err;
  std::string n = std::to_string(p.file);
  if (p.missing) {
    EXPECT_EQ(r.out,
              "Fehler beim \xC3\x96"
              "ffnen von Leveldatei " +
                  n + " aufgetreten!\n");
    // One more line for the player, on standard error: where the levels were sought.
    EXPECT_EQ(r.err, "rotorflug: no complete set of level files (lev1.lev to lev6.lev) in " +
                         s.dir.string() + " (--data-dir)\n");
  } else {
    EXPECT_EQ(r.out, "Fehlerhafte Leveldatei " + n + "!\n");
    EXPECT_EQ(r.err, "");
  }
  ExpectNoGameScreen(s);
}

INSTANTIATE_TEST_SUITE_P(
    EachFile, LevelFileFaultTest,
    ::testing::Values(LevelFault{1, true}, LevelFault{2, true}, LevelFault{3, true},
                      LevelFault{4, true}, LevelFault{5, true}, LevelFault{6, true},
                      LevelFault{1, false}, LevelFault{4, false}, LevelFault{6, false}),
    [](const ::testing::TestParamInfo<LevelFault>& c) {
      return std::string(c.param.missing ? "Missing" : "TooShort") + std::to_string(c.param.file);
    });

TEST(StartUpEnd, EscAtThePromptEndsQuietly) {
  Scenario s{DataDir("esc_prompt")};
  s.script = "100 key Esc\n";
  ChildResult r = s.Run();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  ExpectNoGameScreen(s);
}

TEST(StartUpEnd, EscDuringTheHandlingChoiceEndsQuietly) {
  Scenario s{DataDir("esc_handling")};
  s.script = "100 click\n300 mouse-move 120 0\n500 key Esc\n";
  ChildResult r = s.Run();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  ExpectNoGameScreen(s);
}

// The stick never moved: there is no left and no right of the centre.
TEST(StartUpEnd, CalibrationWithoutASweepFails) {
  Scenario s{DataDir("bad_calibration")};
  s.script = "100 joy-down 1\n200 joy-up 1\n600 joy-down 1\n700 joy-up 1\n";
  ChildResult r = s.Run();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Fehlerhafte Kalibrierung!\n");
  ExpectNoGameScreen(s);
}

// Without a mouse driver, the mouse button chooses nothing.
TEST(StartUpEnd, NoMouseDriverIgnoresTheMouse) {
  Scenario s{DataDir("no_mouse")};
  s.extra = {"--no-mouse"};
  s.script = "100 click\n500 click\n3000 click\n4000 key Esc\n";
  ChildResult r = s.Run();
  EXPECT_EQ(r.code, 0) << r.err;
  ExpectNoGameScreen(s);
}

}  // namespace
}  // namespace scenarios
