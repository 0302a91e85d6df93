/*
 * Plays whole levels through PlayLevel on the emulated PC and compares the trace lines and the
 * game state left behind with numbers worked out by hand. A test writes its level file into the
 * scratch directory, sets the globals it needs, queues input stamped with emulated time and then
 * calls PlayLevel. Files and input must be ready before that call, as it returns with the level
 * already over. The levels are laid out so that the deciding frame, a completion or a crash, can
 * be computed exactly; 30 frames of end sequence follow it.
 */
#include "core/level_loop.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "core/level_map.h"
#include "core/playfield.h"
#include "core_fixture.h"
#include "devices/joystick.h"
#include "game/main_sequence.h"
#include "platform/host.h"

namespace rotorflug::testing {
namespace {

using platform::InputEvent;
using platform::kMillisecond;

class LevelLoopTest : public CoreTest {
 protected:
  // PlayLevel traces one line per frame, so index i holds frame i + 1; the index arithmetic in the
  // tests rests on this.
  std::vector<std::string> Frames() const { return Events("frame"); }
};

// The completion limits used in these tests fit (rows - 11) * 16 pixels. With 11 rows that is 0,
// so scrollPos 1 in the first frame is already past it.
TEST_F(LevelLoopTest, AnElevenRowLevelIsCompleteInItsFirstFrame) {
  WriteLevel(1, LevelBytes(11));
  PlayLevel();

  std::vector<std::string> screens = Events("screen");
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_NE(screens[0].find("\"name\":\"level\",\"level\":1,\"lives\":5,\"score\":0"),
            std::string::npos)
      << screens[0];

  std::vector<std::string> frames = Frames();
  ASSERT_EQ(frames.size(), 31u);  // the deciding frame and 30 more
  // The three values run in step because scrolling starts from 0 at one pixel a frame and the end
  // counter starts in the very first frame.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(Field(frames[i], "frame"), static_cast<long>(i + 1));
    EXPECT_EQ(Field(frames[i], "scrollPos"), static_cast<long>(i + 1));
    EXPECT_EQ(Field(frames[i], "endCounter"), static_cast<long>(i + 1));
    EXPECT_TRUE(Flag(frames[i], "levelComplete"));
    EXPECT_FALSE(Flag(frames[i], "crashed"));
  }
  EXPECT_EQ(GameState.level, 2);
  EXPECT_EQ(GameState.lives, 5);
  // The 50 points are for the completed level alone: 31 pixels of flight are too few for a
  // distance point.
  EXPECT_EQ(GameState.score, 50);
  EXPECT_FALSE(GameState.gameWon);

  // Back in the linear mode, silent.
  EXPECT_EQ(machine().vga().mode(), 0x13);
  // The mode number alone would not show the return, since Mode X is mode 0x13 with chain-4
  // switched off.
  EXPECT_TRUE(machine().vga().chain4());
  EXPECT_FALSE(machine().speaker().current().sounding());

  // The end sequence's tone falls from 6800 Hz to 800 Hz, one step a frame.
  std::vector<std::uint32_t> expected;
  // Used to pick the falling tone out of everything the speaker played. The divisors are whole
  // numbers, cut off: 1193180 / 6800 gives 175 for k = 1 and 1193180 / 800 gives 1491 for k = 31.
  std::set<std::uint32_t> endTones;
  for (int k = 1; k <= 31; ++k) {
    expected.push_back(1193180u / ((35u - k) * 200u));
    endTones.insert(expected.back());
  }
  std::vector<std::uint32_t> heard;
  for (const platform::ToneState& t : Heard()) {
    if (!t.sounding() || !endTones.count(t.divisor)) continue;
    // A tone may be recorded more than once while it lasts, so equal neighbours count as one step.
    if (heard.empty() || heard.back() != t.divisor) heard.push_back(t.divisor);
  }
  EXPECT_EQ(heard, expected);
}

TEST_F(LevelLoopTest, TheLongestLevelPaysThirtyDistancePoints) {
  // The limit is (200 - 11) * 16 = 3024 pixels, first passed at 3025. One point per 100 pixels
  // makes 30 at scrollPos 3055, and the 50 for the level bring the total to 80.
  WriteLevel(1, LevelBytes(200));
  PlayLevel();
  std::vector<std::string> frames = Frames();
  ASSERT_FALSE(frames.empty());
  // A single two-pixel step would shift the positions checked below, so this stops the test first
  // and names the frame.
  for (const std::string& f : frames) ASSERT_EQ(Field(f, "scrollStep"), 1) << f;  // keeps up
  EXPECT_EQ(Field(frames.back(), "scrollPos"), 3055);  // decided at 3025, then 30 frames
  EXPECT_EQ(Field(frames.back(), "score"), 30);
  EXPECT_EQ(GameState.score, 80);
  EXPECT_EQ(GameState.level, 2);
}

TEST_F(LevelLoopTest, EscInTheFirstFrameEndsTheGame) {
  WriteLevel(1, LevelBytes(40));
  machine().QueueInput(InputEvent::Key(0, 27, 1));
  PlayLevel();
  std::vector<std::string> frames = Frames();
  ASSERT_EQ(frames.size(), 31u);
  EXPECT_TRUE(Flag(frames[0], "crashed"));
  // Esc leaves one life and marks a crash; the end of the crash sequence then takes that life,
  // which gives the 0 below.
  EXPECT_EQ(Field(frames[0], "lives"), 1);
  EXPECT_EQ(GameState.lives, 0);
  EXPECT_EQ(GameState.level, 1);
  EXPECT_TRUE(GameState.quitRequested);
  EXPECT_TRUE(GameOver());
}

TEST_F(LevelLoopTest, OtherKeysAreDiscarded) {
  WriteLevel(1, LevelBytes(11));
  machine().QueueInput(InputEvent::Key(0, 'a', 0x1E));
  machine().QueueInput(InputEvent::Key(0, ' ', 0x39));
  PlayLevel();
  EXPECT_EQ(GameState.lives, 5);
  EXPECT_FALSE(GameState.quitRequested);
  // The BIOS key buffer is a ring, empty when head and tail meet, so both keys were taken out and
  // not just ignored.
  EXPECT_EQ(machine().bios().head(), machine().bios().tail());
}

TEST_F(LevelLoopTest, EscInTheEndSequenceCostsTheLastLife) {
  struct {
    const char* name;
    bool crash;  // otherwise the fly-out of a completed level
    int levelAfter;
  } cases[] = {{"crash sequence", true, 1}, {"fly-out", false, 2}};
  for (const auto& c : cases) {
    // Resetting also clears what the fixture's SetUp stored, so the directory, level and lives are
    // set again for each case.
    ResetAllGlobals();
    PrepareGameImages();
    GameState.ProgramDirectory = dir_.string() + "/";
    GameState.level = 1;
    GameState.lives = 3;
    LevelBytes level(c.crash ? 40 : 11);
    if (c.crash) level.at(1, 9) = kSolid;  // under the helicopter at the start
    WriteLevel(1, level);
    // The time counts from Now() because the second case starts on a clock the first has already
    // moved on. Both levels are decided at their start, so the key arrives during the end
    // sequence.
    machine().QueueInput(InputEvent::Key(machine().Now() + 300 * kMillisecond, 27, 1));
    PlayLevel();
    EXPECT_EQ(GameState.lives, 0) << c.name;
    EXPECT_EQ(GameState.level, c.levelAfter) << c.name;
    EXPECT_TRUE(GameOver()) << c.name;
  }
}

struct LastLevelCase {
  const char* name;
  bool collide;  // a rock that the climbing helicopter still hits
  std::uint8_t lives;
  std::uint8_t livesAfter;
  std::int32_t scoreAfter;
};

class LastLevelTest : public LevelLoopTest, public ::testing::WithParamInterface<LastLevelCase> {};

TEST_P(LastLevelTest, CompletingLevelSixWinsTheGame) {
  const LastLevelCase& c = GetParam();
  LevelBytes level(11);
  // At scrollPos 6 the lowest line of row 2 is on screen row 178 + 6 = 184, where the top of the
  // helicopter rests. The hit is expected there although the fly-out already draws the helicopter
  // higher up.
  if (c.collide) level.at(2, 9) = kSolid;  // the nose reaches row 2 at scrollPos 6
  WriteLevel(6, level);
  GameState.level = 6;
  GameState.lives = c.lives;
  GameState.score = 1000;
  PlayLevel();
  std::vector<std::string> frames = Frames();
  // A crash in frame 6 does not restart the end counter, so the count is 31 with or without the
  // rock.
  ASSERT_EQ(frames.size(), 31u);
  EXPECT_TRUE(Flag(frames[0], "levelComplete"));
  EXPECT_EQ(Flag(frames[5], "crashed"), c.collide);
  EXPECT_FALSE(Flag(frames[4], "crashed"));
  EXPECT_EQ(GameState.level, 7);
  EXPECT_TRUE(GameState.gameWon);
  EXPECT_EQ(GameState.lives, c.livesAfter);
  EXPECT_EQ(GameState.score, c.scoreAfter);
}

// The winning bonus is 250 for each life left after the fly-out: 3 lives give 750, also when the
// crash has just taken the fourth. With the last life lost there is no bonus, yet the level's 50
// points stay and the game counts as won.
INSTANTIATE_TEST_SUITE_P(Endings, LastLevelTest,
                         ::testing::Values(LastLevelCase{"clean", false, 3, 3, 1000 + 50 + 750},
                                           LastLevelCase{"crash in the fly-out", true, 1, 0,
                                                         1000 + 50},
                                           LastLevelCase{"crash in the fly-out, lives left", true,
                                                         4, 3, 1000 + 50 + 750}));

TEST_F(LevelLoopTest, ACrashCostsALifeAndReplaysTheLevel) {
  LevelBytes level(40);
  level.at(3, 9) = kIntactTarget;
  WriteLevel(1, level);
  PlayLevel();
  std::vector<std::string> frames = Frames();
  ASSERT_EQ(frames.size(), 26u + 30u);  // the nose reaches row 3 at scrollPos 26
  EXPECT_TRUE(Flag(frames[25], "crashed"));
  EXPECT_FALSE(Flag(frames[24], "crashed"));
  EXPECT_EQ(Field(frames.back(), "scrollPos"), 56);
  EXPECT_EQ(GameState.lives, 4);
  EXPECT_EQ(GameState.level, 1);
  EXPECT_FALSE(GameOver());
}

// Makes every frame of play late: the clock jumps three ticks at every trace
// line, from the level's start on.
class LateHost : public platform::Host {
 public:
  void OnRetrace(platform::Machine&, platform::Nanos) override {}
  platform::Nanos Idle(platform::Machine&, platform::Nanos until) override { return until; }
  void OnVideoModeChange(platform::Machine&, bool) override {}
  void OnConsoleOutput(std::string_view) override {}
  void OnTrace(std::string_view line) override {
    // The line is copied because a string_view does not own its text.
    lines.emplace_back(line);
    machine->AdvanceTo(machine->Now() + 3 * platform::TickStart(1));
  }
  platform::Machine* machine = nullptr;
  std::vector<std::string> lines;
};

TEST_F(LevelLoopTest, ALateMachineScrollsTwoPixelsEveryFrame) {
  WriteLevel(1, LevelBytes(20));  // complete past 144 pixels
  // Completing level 1 raises GameState.level to 2, so the second PlayLevel call reads this file.
  WriteLevel(2, LevelBytes(11));
  LateHost host;
  // Must be set before SetHost, since OnTrace goes through this pointer at the first trace line.
  host.machine = &machine();
  machine().SetHost(&host);
  PlayLevel();
  machine().SetHost(nullptr);

  std::vector<std::string> frames;
  for (const std::string& l : host.lines) {
    if (l.find("\"event\":\"frame\"") != std::string::npos) frames.push_back(l);
  }
  ASSERT_GT(frames.size(), 31u);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // The trace shows the step already raised for the next frame, which is why frame 1 reports 2
    // but has moved only one pixel.
    EXPECT_EQ(Field(frames[i], "scrollStep"), 2);
    // The first frame still scrolls by the step the program started with.
    EXPECT_EQ(Field(frames[i], "scrollPos"), static_cast<long>(1 + 2 * i));
  }
  // Frame 1 scrolled to an odd position, every later frame pushed a star.
  EXPECT_EQ(StarField.starIndex, (200 - (frames.size() - 1) % 200) % 200);

  // The next level starts at the step the last one left.
  PlayLevel();
  std::vector<std::string> next = Frames();
  ASSERT_FALSE(next.empty());
  // The step of 2 left over carries the first frame to 2; without the clock jumps it is back to 1
  // for the second.
  EXPECT_EQ(Field(next[0], "scrollPos"), 2);
  EXPECT_EQ(Field(next[1], "scrollPos"), 3);
}

TEST_F(LevelLoopTest, AMouseShotClimbsAndBreaksATarget) {
  LevelBytes level(30);  // complete past 304 pixels
  // Column 9 begins at x 160, just where the resting helicopter shoots. Both shots must hit before
  // the target comes down to the helicopter, or the level would end in a crash.
  level.at(8, 9) = kIntactTarget;
  WriteLevel(1, level);
  GameState.ControlChoice.useMouse = true;  // handling "schwer", left at rest
  const platform::Nanos t0 = machine().Now();
  machine().QueueInput(InputEvent::MouseButton(t0 + 150 * kMillisecond, 0, true));
  machine().QueueInput(InputEvent::MouseButton(t0 + 250 * kMillisecond, 0, false));
  // The second click comes while the first shot is still in flight, so its shot takes slot 2.
  machine().QueueInput(InputEvent::MouseButton(t0 + 400 * kMillisecond, 0, true));
  machine().QueueInput(InputEvent::MouseButton(t0 + 500 * kMillisecond, 0, false));
  PlayLevel();

  std::vector<std::string> frames = Frames();
  std::size_t first = 0;
  while (first < frames.size() && Shots(frames[first]) == "[]") ++first;
  ASSERT_LT(first, frames.size());
  EXPECT_EQ(Shots(frames[first]), "[[1,160,182]]");
  EXPECT_EQ(Shots(frames[first + 1]), "[[1,160,180]]");
  bool secondSlot = false;
  for (const std::string& f : frames) {
    secondSlot |= Shots(f).find("[2,160,182]") != std::string::npos;
    EXPECT_EQ(Field(f, "xPixels"), 160);
    EXPECT_FALSE(Flag(f, "crashed"));
  }
  EXPECT_TRUE(secondSlot);
  EXPECT_EQ(LevelMap.Cell(8, 9), kEmpty);
  EXPECT_EQ(GameState.score, 4 + 4 + 3 + 50);  // two hits, 100..300 pixels, the level
}

TEST_F(LevelLoopTest, TheLevelWaitsForTheStickButtonToBeLetGo) {
  WriteLevel(1, LevelBytes(20));  // complete past 144 pixels
  GameState.ControlChoice.useJoystick = true;
  JoystickCalibration = {150, 500, 850};
  const platform::Nanos t0 = machine().Now();
  machine().QueueInput(InputEvent::JoyButton(t0, 2, true));
  machine().QueueInput(InputEvent::JoyButton(t0 + 700 * kMillisecond, 2, false));
  machine().QueueInput(InputEvent::JoyAxis(t0, 1.0));  // full right throughout
  PlayLevel();
  std::vector<std::string> screens = Events("screen");
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_GE(Field(screens[0], "t"), (t0 + 700 * kMillisecond) / kMillisecond);
  std::vector<std::string> frames = Frames();
  // 20 rows are complete in frame 145, the first past 144 pixels.
  ASSERT_EQ(frames.size(), 145u + 30u);
  // Full deflection: 3.5 pixels a frame up to the right limit.
  EXPECT_EQ(Field(frames[0], "steer"), 70);
  // Steer 35 is straight ahead, so 70 moves 35 tenths a frame from 1600. After 44 frames that is
  // 1600 + 44 * 35 = 3140; the next step would give 3175 and is held at 3150.
  EXPECT_EQ(Field(frames[0], "xTenths"), 1635);
  EXPECT_EQ(Field(frames[43], "xTenths"), 3140);
  EXPECT_EQ(Field(frames[44], "xTenths"), 3150);
  EXPECT_EQ(Field(frames[44], "xPixels"), 315);
  // The fly-out goes straight up, whatever the stick says.
  EXPECT_EQ(Field(frames.back(), "steer"), 35);
  EXPECT_EQ(Field(frames.back(), "xTenths"), 3150);
}

}  // namespace
}  // namespace rotorflug::testing
