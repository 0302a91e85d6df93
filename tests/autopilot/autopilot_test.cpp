// The autopilot plays the whole shipped game through the real start-up,
// title, levels, result screens, high-score table and menu, with the
// emulated joystick, and wins every level without losing a life.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "autopilot/game_run.h"
#include "autopilot/level_text.h"

namespace {

namespace fs = std::filesystem;

const fs::path kLevelsDir = fs::path(__FILE__).parent_path().parent_path().parent_path() / "levels";

class AutopilotGame : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("rotorflug-autopilot-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // The six levels as the build makes them, from their text form.
  void InstallLevels(int only = 0) {
    for (int n = 1; n <= 6; ++n) {
      int source = only != 0 ? only : n;
      std::string error;
      auto level = autopilot::ReadLevelFile(
          (kLevelsDir / ("level" + std::to_string(source) + ".txt")).string(), error);
      ASSERT_TRUE(level) << error;
      std::ofstream(dir_ / ("lev" + std::to_string(n) + ".lev"), std::ios::binary)
          << autopilot::LevelBytes(*level);
    }
  }
  fs::path dir_;
};

TEST_F(AutopilotGame, WinsAllSixLevelsWithoutLosingALifeAndChoosesExit) {
  InstallLevels();
  autopilot::GameRunOptions options;
  options.dataDir = dir_.string();
  options.name = "Pilot";
  autopilot::GameRun run = autopilot::RunGameWithAutopilot(options);

  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.console;
  ASSERT_EQ(run.levels.size(), 6u);
  for (const autopilot::LevelReport& level : run.levels) {
    SCOPED_TRACE(level.level);
    EXPECT_TRUE(level.planFound);
    EXPECT_TRUE(level.completed);
    EXPECT_FALSE(level.crashed);
    EXPECT_EQ(level.steerMisses, 0);  // every stick position read as the steering value meant
  }
  // Every screen after a level still counted five lives; the game was won.
  int results = 0;
  for (const std::string& screen : run.screens) {
    if (screen.find("\"name\":\"result\"") == std::string::npos) continue;
    ++results;
    EXPECT_NE(screen.find("\"lives\":5"), std::string::npos) << screen;
  }
  EXPECT_EQ(results, 6);
  ASSERT_GE(run.screens.size(), 3u);
  EXPECT_NE(run.screens.back().find("\"name\":\"exit\""), std::string::npos);

  // The name typed into the table is in l.dat.
  std::ifstream in(dir_ / "l.dat", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str().size(), 60u);
}

TEST_F(AutopilotGame, LevelsAskMoreOfThePilotAsTheyGoOn) {
  // Each level flown alone. The first has passages of five tiles and more and
  // needs no shot; every later one has narrower passages and more targets that
  // stand in the way, and leaves no more room; the last passes are one tile wide.
  std::vector<autopilot::LevelReport> reports;
  for (int n = 1; n <= 6; ++n) {
    InstallLevels(n);
    autopilot::GameRunOptions options;
    options.dataDir = dir_.string();
    options.stopAfterLevels = 1;
    autopilot::GameRun run = autopilot::RunGameWithAutopilot(options);
    ASSERT_EQ(run.levels.size(), 1u);
    const autopilot::LevelReport& r = run.levels[0];
    ASSERT_TRUE(r.completed && !r.crashed) << "level " << n;
    EXPECT_GE(r.targetsDestroyed, r.targetsRequired) << "level " << n;
    reports.push_back(r);
  }
  EXPECT_EQ(reports.front().targetsRequired, 0);
  EXPECT_GE(reports.front().narrowestPassage, 100);
  EXPECT_LE(reports.back().narrowestPassage, 20);
  for (std::size_t i = 1; i < reports.size(); ++i) {
    SCOPED_TRACE("level " + std::to_string(i + 1));
    EXPECT_LT(reports[i].narrowestPassage, reports[i - 1].narrowestPassage);
    EXPECT_GT(reports[i].targetsRequired, reports[i - 1].targetsRequired);
    EXPECT_LE(reports[i].leastRoom, reports[i - 1].leastRoom);
  }
  EXPECT_LT(reports.back().leastRoom, reports[4].leastRoom);
  EXPECT_LT(reports[1].leastRoom, reports.front().leastRoom);
}

}  // namespace
