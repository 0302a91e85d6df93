/*
 * Checks the reset of the globals, the rule that ends a game and the text of the trace lines, then
 * runs the complete program with a scripted player. In those runs the program reports each screen
 * as a trace line, and PlayerHost takes the screen's name from it and calls the action stored
 * under that name. The action queues mouse or key events in virtual time, which the program reads
 * as it goes on. The tests then compare the recorded order of screens and the values in their
 * lines.
 */
#include "core/game_state.h"
#include "game/main_sequence.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/level_loop.h"
#include "core/level_map.h"
#include "core/playfield.h"
#include "core_fixture.h"
#include "devices/joystick.h"
#include "graphics/video.h"
#include "platform/host.h"
#include "runtime/files.h"
#include "runtime/random.h"

namespace rotorflug::testing {
namespace {

class GameStateTest : public CoreTest {};

// Row 200, column 16 is the last cell of the map, so a reset that clears too little shows up
// there. The fixture has prepared the pictures beforehand, which gives the reset tile data to
// remove.
TEST_F(GameStateTest, ResetPutsEveryGlobalBackToItsStart) {
  GameState.level = 4;
  GameState.lives = 2;
  GameState.score = 1234;
  GameState.gameWon = true;
  GameState.quitRequested = true;
  GameState.tickMark = 99;
  GameState.mousePresent = true;
  GameState.ControlChoice = {true, false, true};
  LevelMap.Cell(200, 16) = 3;
  LevelMap.rowCount = 77;
  StarField.starX[199] = 300;
  StarField.starIndex = 5;
  scrollStep = 2;
  shotSound = true;
  RandomSeed = 77;
  IoError = 2;
  JoystickCalibration = {1, 2, 3};
  SetDrawPage(1);

  ResetAllGlobals();

  EXPECT_EQ(GameState.level, 0);
  EXPECT_EQ(GameState.lives, 0);
  EXPECT_EQ(GameState.score, 0);
  EXPECT_FALSE(GameState.gameWon || GameState.quitRequested || GameState.mousePresent);
  EXPECT_EQ(GameState.tickMark, 0);
  EXPECT_TRUE(GameState.ProgramDirectory.empty());
  EXPECT_FALSE(GameState.ControlChoice.useMouse || GameState.ControlChoice.mouseEasy);
  EXPECT_EQ(LevelMap.Cell(200, 16), 0);
  EXPECT_EQ(LevelMap.rowCount, 0);
  EXPECT_EQ(StarField.starX[199], 0);
  EXPECT_EQ(StarField.starIndex, 0);
  EXPECT_EQ(TilePictures[1], nullptr);
  EXPECT_EQ(PlanarTiles[0] | PlanarTiles[1199], 0);
  // The one value checked here that does not start at zero, false or empty. A step of 0 would
  // leave the level standing still.
  EXPECT_EQ(scrollStep, 1);
  EXPECT_FALSE(shotSound);
  EXPECT_EQ(RandomSeed, 0u);
  EXPECT_EQ(IoError, 0);
  EXPECT_EQ(JoystickCalibration.maximum, 0);
  EXPECT_EQ(PageOffset, 0);
}

// Any one condition is enough: no lives, a won game with 5 lives left, or a given-up game with 3.
TEST_F(GameStateTest, TheGameIsOverWithoutLivesWonOrGivenUp) {
  struct {
    std::uint8_t lives;
    bool won, quit, over;
  } cases[] = {{0, false, false, true},
               {1, false, false, false},
               {5, true, false, true},
               {3, false, true, true}};
  for (const auto& c : cases) {
    GameState.lives = c.lives;
    GameState.gameWon = c.won;
    GameState.quitRequested = c.quit;
    EXPECT_EQ(GameOver(), c.over) << int(c.lives) << c.won << c.quit;
  }
}

TEST_F(GameStateTest, TraceLinesCarryTheirFieldsInOrder) {
  GameState.level = 3;
  GameState.lives = 2;
  GameState.score = -7;
  TraceScreen("result");
  FlightState f;
  f.scrollPos = 301;
  f.xTenths = 1234;
  f.xPixels = 123;
  f.steer = 12;
  f.crashed = true;
  f.endCounter = 4;
  // The trace numbers slots from 1, so index 0 is written as 1 and index 19 as 20. A y of 0 still
  // counts as in flight and is listed.
  f.shots[0] = {10, 182};
  f.shots[1] = {20, 185};  // free: not listed
  f.shots[19] = {300, 0};
  scrollStep = 2;
  TraceFrame(f, 17);

  const auto& lines = machine().TraceLines();
  ASSERT_EQ(lines.size(), 2u);
  // Drops the leading time, which depends on the machine's clock. The + 1 skips the comma in front
  // of "event".
  auto body = [](const std::string& line) { return line.substr(line.find(",\"event\"") + 1); };
  EXPECT_EQ(lines[0].rfind("{\"t\":", 0), 0u);
  EXPECT_EQ(body(lines[0]),
            "\"event\":\"screen\",\"name\":\"result\",\"level\":3,\"lives\":2,\"score\":-7}");
  EXPECT_EQ(body(lines[1]),
            "\"event\":\"frame\",\"frame\":17,\"scrollPos\":301,\"scrollStep\":2,\"xTenths\":1234,"
            "\"xPixels\":123,\"steer\":12,\"crashed\":true,\"levelComplete\":false,"
            "\"endCounter\":4,\"score\":-7,\"lives\":2,\"shots\":[[1,10,182],[20,300,0]]}");
}

// Plays through the screens as a player would: each screen's start queues the
// input that answers it, at the virtual time the screen begins.
class PlayerHost : public platform::Host {
 public:
  using Action = std::function<void(platform::Machine&, platform::Nanos now, int visit)>;
  void OnRetrace(platform::Machine&, platform::Nanos) override {}
  // Accepts the whole wait at once, so pauses pass in virtual time without real waiting.
  platform::Nanos Idle(platform::Machine&, platform::Nanos until) override { return until; }
  void OnVideoModeChange(platform::Machine&, bool) override {}
  void OnConsoleOutput(std::string_view) override {}
  // Runs while the program is reporting a screen, so the action's input is queued before the
  // program goes on. Lines of other kinds, such as frames, are dropped.
  void OnTrace(std::string_view line) override {
    const std::string l(line);
    if (l.find("\"event\":\"screen\"") == std::string::npos) return;
    screens.push_back(l);
    // The 8 is the length of "name":" with its quotes and colon, so at points to the first letter
    // and the name runs up to the next quote.
    std::size_t at = l.find("\"name\":\"") + 8;
    const std::string name = l.substr(at, l.find('"', at) - at);
    names.push_back(name);
    auto it = actions.find(name);
    // The count goes up after it is passed on, so an action sees 0 on its first visit. Screens
    // without an action, such as "highscore", get no input and are not counted.
    if (it != actions.end()) it->second(*machine, machine->Now(), visits[name]++);
  }
  // Not owned. It must be set before the host is attached, because OnTrace passes it to the
  // actions.
  platform::Machine* machine = nullptr;
  std::map<std::string, Action> actions;
  std::map<std::string, int> visits;
  std::vector<std::string> screens;
  std::vector<std::string> names;
};

using platform::InputEvent;
using platform::kMillisecond;
using platform::kSecond;

// The release follows 100 ms after the press in virtual time, so the button is up again for the
// next click.
void Click(platform::Machine& m, platform::Nanos t) {
  m.QueueInput(InputEvent::MouseButton(t, 0, true));
  m.QueueInput(InputEvent::MouseButton(t + 100 * kMillisecond, 0, false));
}

class MainSequenceTest : public GameStateTest {
 protected:
  // Reboot has to come before the machine pointer is taken and the host attached, so that both
  // belong to the rebooted machine.
  void SetUp() override {
    GameStateTest::SetUp();
    platform::MachineConfig config;
    config.programPath = (dir_ / "ROTORFLG.EXE").string();
    Reboot(config);
    // Eleven empty rows are complete in their first frame, so a level that is not given up ends
    // after a short fly-out.
    for (int level = 1; level <= 6; ++level) WriteLevel(level, LevelBytes(11));
    host_.machine = &machine();
    machine().SetHost(&host_);
    // The mouse steers, with the handling "schwer" where the pointer starts.
    host_.actions["startup"] = [](platform::Machine& m, platform::Nanos now, int) {
      Click(m, now + 10 * kMillisecond);
      Click(m, now + 300 * kMillisecond);
    };
    host_.actions["title"] = [](platform::Machine& m, platform::Nanos now, int) {
      Click(m, now + 3 * kSecond);
    };
    host_.actions["result"] = [](platform::Machine& m, platform::Nanos now, int) {
      Click(m, now + 500 * kMillisecond);
    };
  }
  // host_ is destroyed before the base classes are, so the machine must let go of it first.
  void TearDown() override {
    machine().SetHost(nullptr);
    GameStateTest::TearDown();
  }
  // Sends Esc as character 27 with scan code 1. It is queued for the present moment, so it is
  // already waiting when play begins.
  static void GiveUp(platform::Machine& m, platform::Nanos now) {
    m.QueueInput(InputEvent::Key(now, 27, 1));
  }
  // The move comes half a second before the click, so the pointer has left "New Game" by the time
  // the button goes down.
  static void ChooseExit(platform::Machine& m, platform::Nanos now) {
    m.QueueInput(InputEvent::MouseMove(now + 500 * kMillisecond, 200, 0));
    Click(m, now + kSecond);
  }

  PlayerHost host_;
};

TEST_F(MainSequenceTest, AGameGivenUpInPlayRunsEveryScreenThenExits) {
  host_.actions["level"] = [](platform::Machine& m, platform::Nanos now, int) { GiveUp(m, now); };
  host_.actions["menu"] = [](platform::Machine& m, platform::Nanos now, int) {
    ChooseExit(m, now);
  };

  EXPECT_EQ(RunProgram([] { RunGame(); }), 0);

  EXPECT_EQ(host_.names, (std::vector<std::string>{"startup", "title", "level", "result",
                                                   "highscore", "menu", "exit"}));
  // Index 3 is the "result" screen; giving up has taken all the lives by then.
  EXPECT_EQ(Field(host_.screens[3], "lives"), 0);
  EXPECT_FALSE(machine().vga().graphics());  // back in text mode
  // The directory is new for this test and was given only level files, so l.dat was written by
  // this run.
  EXPECT_EQ(std::filesystem::file_size(dir_ / "l.dat"), 60u);
}

TEST_F(MainSequenceTest, OnlyANewGameShowsTheTitle) {
  // Level 1 is flown to its end; the game is given up in level 2, and after
  // "New Game" in level 1.
  host_.actions["level"] = [](platform::Machine& m, platform::Nanos now, int visit) {
    // Visits are counted across the whole run: 0 is level 1 of the first game, 1 is level 2, and 2
    // is level 1 of the second game.
    if (visit > 0) GiveUp(m, now);
  };
  host_.actions["menu"] = [](platform::Machine& m, platform::Nanos now, int visit) {
    if (visit == 0) {
      Click(m, now + kSecond);  // "New Game", where the pointer starts
    } else {
      ChooseExit(m, now);
    }
  };

  EXPECT_EQ(RunProgram([] { RunGame(); }), 0);

  EXPECT_EQ(host_.names, (std::vector<std::string>{"startup", "title", "level", "result", "level",
                                                   "result", "highscore", "menu", "title", "level",
                                                   "result", "highscore", "menu", "exit"}));
  // Gives level/lives/score as the level's own screen line reports them, before any frame is
  // played.
  auto levelStart = [&](std::size_t i) {
    const std::string& l = host_.screens[i];
    return std::to_string(Field(l, "level")) + "/" + std::to_string(Field(l, "lives")) + "/" +
           std::to_string(Field(l, "score"));
  };
  EXPECT_EQ(levelStart(2), "1/5/0");
  EXPECT_EQ(levelStart(4), "2/5/50");  // completed without a crash: no title
  EXPECT_EQ(levelStart(9), "1/5/0");   // the new game's points start again
}

}  // namespace
}  // namespace rotorflug::testing
