// Whole games as a player plays them: each steering device, a game lost, a
// game won, a game given up, a new game and EXIT, all read back from the trace.
#include <gtest/gtest.h>

#include <algorithm>

#include "scenario_support.h"

namespace scenarios {
namespace {

const std::vector<std::string> kGivenUpInPlay = {"startup",   "title", "level", "result",
                                                 "highscore", "menu",  "exit"};

void ExpectRegularEnd(const ChildResult& r, const std::vector<TraceLine>& trace) {
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  ASSERT_FALSE(trace.empty());
  EXPECT_TRUE(trace.back().Is("exit")) << trace.back().raw;
  EXPECT_EQ(trace.back().Int("code"), 0);
}

// Each frame's position follows from the one before and the steering read in
// it: "leicht" puts the helicopter where the mouse is; "schwer" and the stick
// give a sideways speed of (steer - 35) tenths per pixel of scrolling.
void ExpectFlightFollowsSteer(const std::vector<TraceLine>& frames, bool easy) {
  long tenths = 1600;
  for (const TraceLine& f : frames) {
    long steer = f.Int("steer");
    long expected = easy ? steer * 10 : tenths + f.Int("scrollStep") * (steer - 35);
    expected = std::clamp(expected, 50L, 3150L);
    ASSERT_EQ(f.Int("xTenths"), expected) << f.raw;
    ASSERT_EQ(f.Int("xPixels"), expected / 10) << f.raw;
    tenths = expected;
  }
}

struct DeviceCase {
  const char* name;
  std::string start;     // choice, calibration or handling, and the title left
  std::string steering;  // during the level
  long steerSeen;        // a steering value the level must read
  bool easy;
  long lowest, highest;  // bounds of the helicopter's column afterwards
};

class DeviceGameTest : public ::testing::TestWithParam<DeviceCase> {};

// One long empty level steered for a moment, given up with Esc in play; the
// result screen is left with a key, the menu with Esc.
TEST_P(DeviceGameTest, SteersAndRunsThroughEveryScreen) {
  const DeviceCase& p = GetParam();
  std::array<std::string, 6> levels = ShortLevels();
  levels[0] = EmptyLevel(30);
  Scenario s{DataDir(std::string("device_") + p.name, levels)};
  s.script = p.start + p.steering + "6500 key Esc\n9000 key Enter\n10000 key Esc\n";
  ChildResult r = s.Run();
  std::vector<TraceLine> trace = s.Trace();
  ExpectRegularEnd(r, trace);
  EXPECT_EQ(Screens(trace), kGivenUpInPlay);

  std::vector<TraceLine> frames = FramesOfLevel(trace, 1);
  ASSERT_GT(frames.size(), 60u);
  // Frame numbers count on from 1 without a gap; the landscape moves on.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(frames[i].Int("frame"), static_cast<long>(i) + 1);
    if (i > 0) {
      ASSERT_GT(frames[i].Int("scrollPos"), frames[i - 1].Int("scrollPos"));
    }
  }
  EXPECT_EQ(frames.front().Int("xPixels"), 160);
  ExpectFlightFollowsSteer(frames, p.easy);
  EXPECT_TRUE(std::any_of(frames.begin(), frames.end(),
                          [&](const TraceLine& f) { return f.Int("steer") == p.steerSeen; }));
  long last = frames.back().Int("xPixels");
  EXPECT_GE(last, p.lowest);
  EXPECT_LE(last, p.highest);

  // Esc in play: a crash that takes every life; the level is not complete.
  EXPECT_EQ(frames.back().Get("crashed"), "true");
  EXPECT_EQ(frames.back().Get("levelComplete"), "false");
  const TraceLine* result = FirstScreen(trace, "result");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->Int("lives"), 0);
  EXPECT_EQ(result->Int("level"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    EachDevice, DeviceGameTest,
    ::testing::Values(
        // The stick: chosen by a button, swept left and right, fire at the centre.
        DeviceCase{"Joystick",
                   "100 joy-down 1\n200 joy-up 1\n400 joy-axis -1\n600 joy-axis 1\n"
                   "800 joy-axis 0\n1000 joy-down 1\n1100 joy-up 1\n"
                   "3000 joy-down 1\n3100 joy-up 1\n",
                   "5000 joy-axis -1\n5300 joy-axis 0\n", 0, false, 100, 150},
        // "schwer": 30 mickeys to the left are 16 steps below the neutral 35.
        DeviceCase{"MouseSchwer", MouseStart(false),
                   "5000 mouse-move -30 0\n5300 mouse-move 30 0\n", 19, false, 120, 155},
        // "leicht": 150 mickeys to the right put the helicopter 80 columns right.
        DeviceCase{"MouseLeicht", MouseStart(true), "5000 mouse-move 150 0\n", 240, true, 240,
                   240}),
    [](const ::testing::TestParamInfo<DeviceCase>& c) { return std::string(c.param.name); });

// A rock under the start: every level is a crash in its first frame, the
// title comes only once, and the fifth crash ends the game.
TEST(WholeGame, LostLifeByLife) {
  std::array<std::string, 6> levels = ShortLevels();
  levels[0] = CrashLevel();
  Scenario s{DataDir("lost", levels)};
  s.script = MouseStart(false) +
             "5000 key Enter\n7000 key Enter\n9000 key Enter\n11000 key Enter\n"
             "13000 key Enter\n15000 key Esc\n";
  ChildResult r = s.Run();
  std::vector<TraceLine> trace = s.Trace();
  ExpectRegularEnd(r, trace);

  std::vector<std::string> expected = {"startup", "title"};
  for (int i = 0; i < 5; ++i) {
    expected.push_back("level");
    expected.push_back("result");
  }
  expected.insert(expected.end(), {"highscore", "menu", "exit"});
  EXPECT_EQ(Screens(trace), expected);

  std::vector<long> livesAtResult;
  for (const TraceLine& l : trace) {
    if (l.IsScreen("result")) livesAtResult.push_back(l.Int("lives"));
  }
  EXPECT_EQ(livesAtResult, (std::vector<long>{4, 3, 2, 1, 0}));
  for (int n = 1; n <= 5; ++n) {
    std::vector<TraceLine> frames = FramesOfLevel(trace, n);
    ASSERT_EQ(frames.size(), 31u) << "level " << n;  // the crash and 30 frames after it
    EXPECT_EQ(frames.front().Get("crashed"), "true");
    EXPECT_EQ(frames.back().Int("endCounter"), 31);
  }
  // The game is booked as lost at the same level, nothing won.
  const TraceLine* table = FirstScreen(trace, "highscore");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Int("level"), 1);
  EXPECT_EQ(table->Int("score"), 0);
  // Below every entry: the file is the built-in table.
  EXPECT_EQ(ReadBytes(s.dir / "l.dat"), TableBytes(BuiltInRows()));
}

// Six levels of eleven rows, each complete in its first frame: 50 points per
// level and, after the sixth, 250 for each of the five lives left.
TEST(WholeGame, WonWithTheBonusForEveryLife) {
  Scenario s{DataDir("won")};
  s.script = MouseStart(false) +
             "5000 key Enter\n7000 key Enter\n9000 key Enter\n11000 key Enter\n"
             "13000 key Enter\n15000 key Enter\n15500 type Sieger\n16500 key Enter\n"
             "17500 key Esc\n";
  ChildResult r = s.Run();
  std::vector<TraceLine> trace = s.Trace();
  ExpectRegularEnd(r, trace);

  std::vector<std::string> expected = {"startup", "title"};
  for (int i = 0; i < 6; ++i) {
    expected.push_back("level");
    expected.push_back("result");
  }
  expected.insert(expected.end(), {"highscore", "menu", "exit"});
  ASSERT_EQ(Screens(trace), expected);

  std::vector<const TraceLine*> results;
  for (const TraceLine& l : trace) {
    if (l.IsScreen("result")) results.push_back(&l);
  }
  for (int n = 1; n <= 6; ++n) {
    std::vector<TraceLine> frames = FramesOfLevel(trace, n);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().Get("levelComplete"), "true");
    EXPECT_EQ(frames.back().Get("crashed"), "false");
    const TraceLine& result = *results[static_cast<std::size_t>(n - 1)];
    long bonus = n == 6 ? 50 + 5 * 250 : 50;
    EXPECT_EQ(result.Int("score"), frames.back().Int("score") + bonus) << "level " << n;
    EXPECT_EQ(result.Int("level"), n + 1);
    EXPECT_EQ(result.Int("lives"), 5);
  }
  long total = results.back()->Int("score");
  EXPECT_GE(total, 6 * 50 + 1250);
  // Between 2500 and 1000: the fifth place, named as typed.
  std::vector<Row> rows = BuiltInRows();
  rows[4] = {"Sieger", static_cast<std::uint16_t>(total)};
  EXPECT_EQ(ReadBytes(s.dir / "l.dat"), TableBytes(rows));
}

// Esc on the result screen with all lives left ends the game there.
TEST(WholeGame, GivenUpOnTheResultScreen) {
  Scenario s{DataDir("esc_result")};
  s.script = MouseStart(false) + "5000 key Esc\n6000 key Esc\n";
  ChildResult r = s.Run();
  std::vector<TraceLine> trace = s.Trace();
  ExpectRegularEnd(r, trace);
  EXPECT_EQ(Screens(trace), kGivenUpInPlay);
  const TraceLine* table = FirstScreen(trace, "highscore");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Int("lives"), 5);
  EXPECT_EQ(table->Int("level"), 2);
  EXPECT_EQ(table->Int("score"), 50);
}

// The menu chosen with the mouse: a click on the left starts a new game from
// the title with the points reset; the pointer moved right and a click is EXIT.
TEST(WholeGame, NewGameThenExitWithTheMouse) {
  Scenario s{DataDir("new_game")};
  s.script = MouseStart(false) +
             "5000 key Esc\n"
             "6000 click\n"     // menu: the pointer starts on "New Game"
             "9000 click\n"     // the title again
             "11000 key Esc\n"  // the second game's result screen: given up
             "12000 mouse-move 120 0\n12500 click\n";
  ChildResult r = s.Run();
  std::vector<TraceLine> trace = s.Trace();
  ExpectRegularEnd(r, trace);
  EXPECT_EQ(Screens(trace),
            (std::vector<std::string>{"startup", "title", "level", "result", "highscore", "menu",
                                      "title", "level", "result", "highscore", "menu", "exit"}));
  // The second game starts from nothing at level 1 with five lives.
  std::vector<const TraceLine*> levelStarts;
  for (const TraceLine& l : trace) {
    if (l.IsScreen("level")) levelStarts.push_back(&l);
  }
  ASSERT_EQ(levelStarts.size(), 2u);
  EXPECT_EQ(levelStarts[1]->Int("score"), 0);
  EXPECT_EQ(levelStarts[1]->Int("level"), 1);
  EXPECT_EQ(levelStarts[1]->Int("lives"), 5);
  const TraceLine* exitScreen = FirstScreen(trace, "exit");
  ASSERT_NE(exitScreen, nullptr);
  // The exit animation takes about a second and a half before the end.
  EXPECT_GT(trace.back().Time() - exitScreen->Time(), 1400);
}

}  // namespace
}  // namespace scenarios
