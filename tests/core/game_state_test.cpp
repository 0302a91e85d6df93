#include "core/game_state.h"

#include <gtest/gtest.h>

#include <string>

#include "core/level_loop.h"
#include "core/level_map.h"
#include "core/playfield.h"
#include "core_fixture.h"
#include "devices/joystick.h"
#include "graphics/video.h"
#include "runtime/files.h"
#include "runtime/random.h"

namespace rotorflug::testing {
namespace {

class GameStateTest : public CoreTest {};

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
  EXPECT_EQ(scrollStep, 1);
  EXPECT_FALSE(shotSound);
  EXPECT_EQ(RandomSeed, 0u);
  EXPECT_EQ(IoError, 0);
  EXPECT_EQ(JoystickCalibration.maximum, 0);
  EXPECT_EQ(PageOffset, 0);
}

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
  f.shots[0] = {10, 182};
  f.shots[1] = {20, 185};  // free: not listed
  f.shots[19] = {300, 0};
  scrollStep = 2;
  TraceFrame(f, 17);

  const auto& lines = machine().TraceLines();
  ASSERT_EQ(lines.size(), 2u);
  auto body = [](const std::string& line) { return line.substr(line.find(",\"event\"") + 1); };
  EXPECT_EQ(lines[0].rfind("{\"t\":", 0), 0u);
  EXPECT_EQ(body(lines[0]),
            "\"event\":\"screen\",\"name\":\"result\",\"level\":3,\"lives\":2,\"score\":-7}");
  EXPECT_EQ(body(lines[1]),
            "\"event\":\"frame\",\"frame\":17,\"scrollPos\":301,\"scrollStep\":2,\"xTenths\":1234,"
            "\"xPixels\":123,\"steer\":12,\"crashed\":true,\"levelComplete\":false,"
            "\"endCounter\":4,\"score\":-7,\"lives\":2,\"shots\":[[1,10,182],[20,300,0]]}");
}

}  // namespace
}  // namespace rotorflug::testing
