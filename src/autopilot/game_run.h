// The whole game run headless in this process with the autopilot at the
// controls: a fresh emulated PC, a small host that hands the trace and the
// retraces to the autopilot, and RunGame with the level files of a directory.
#pragma once

#include <string>
#include <vector>

#include "autopilot/autopilot.h"
#include "platform/clock.h"

namespace autopilot {

struct GameRun {
  int exitCode = -1;      // the program's exit code; -1 when it was stopped
  bool timedOut = false;  // the virtual time limit was reached
  std::vector<LevelReport> levels;
  std::vector<std::string> screens;  // the game's "screen" trace lines, in order
  std::string console;               // what the program wrote to its console
};

struct GameRunOptions {
  std::string dataDir;      // holds lev1.lev ... lev6.lev; l.dat is written there
  int stopAfterLevels = 0;  // stop once this many levels have been flown (0: play on to EXIT)
  platform::Nanos maxTime = 30 * 60 * platform::kSecond;
  std::string name = "Autopilot";  // typed into the high-score table
};

GameRun RunGameWithAutopilot(const GameRunOptions& options);

}  // namespace autopilot
