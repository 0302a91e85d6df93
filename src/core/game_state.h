// The one record that outlives every screen and level, read by all of them.
#pragma once

#include <cstdint>
#include <string>

struct ControlChoiceRecord {
  bool useMouse = false;
  bool useJoystick = false;
  bool mouseEasy = false;  // handling "leicht"
};

struct GameStateRecord {
  std::uint8_t level = 0;
  std::uint8_t lives = 0;
  std::int32_t score = 0;
  bool gameWon = false;
  bool quitRequested = false;
  std::int32_t tickMark = 0;
  std::string ProgramDirectory;  // a host path with its final separator, whole
  bool mousePresent = false;
  ControlChoiceRecord ControlChoice;
};

extern GameStateRecord GameState;

// The game is over when no life is left, or it was won, or given up.
inline bool GameOver() {
  return GameState.lives == 0 || GameState.gameWon || GameState.quitRequested;
}

// The trace line of a screen that starts: name, level, lives, score.
void TraceScreen(const char* name);
