#include "game_state.h"

#include <string>

#include "devices/joystick.h"
#include "devices/keyboard_clock_speaker.h"
#include "graphics/video.h"
#include "level_loop.h"
#include "level_map.h"
#include "platform/pc.h"
#include "playfield.h"
#include "runtime/program.h"
#include "screens/exit_animation.h"
#include "screens/highscore.h"
#include "screens/menu.h"
#include "screens/result.h"
#include "screens/startup.h"
#include "screens/title.h"

GameStateRecord GameState;

void ResetAllGlobals() {
  GameState = {};
  LevelMap = {};
  StarField = {};
  PlanarTiles = {};
  TilePictures = {};
  SpritePictures = {};
  scrollStep = 1;
  shotSound = false;
  ResetRuntimeState();
  ResetJoystickState();
  ResetVideoState();
  ResetHighScoreTable();
}

void RunGame() {
  ResetAllGlobals();
  SpeakerInit();
  StartUpScreen();
  bool exitChosen = false;
  do {
    // Only the pair level 1, lives 5 marks a new game.
    if (GameState.level == 1 && GameState.lives == 5) TitleScreen();
    PlayLevel();
    exitChosen = AfterLevel();
  } while (!exitChosen);
  ExitAnimation();
  EndProgram(0);
}

bool AfterLevel() {
  bool exitChosen = false;
  ResultScreen();
  HighScoreScreen();  // both do nothing while the game goes on
  GameOverMenu(exitChosen);
  return exitChosen;
}

void TraceScreen(const char* name) {
  std::string line = "\"event\":\"screen\",\"name\":\"";
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c == '"' || *c == '\\') line.push_back('\\');
    line.push_back(*c);
  }
  line += "\",\"level\":" + std::to_string(GameState.level);
  line += ",\"lives\":" + std::to_string(GameState.lives);
  line += ",\"score\":" + std::to_string(GameState.score);
  pc::Trace(line);
}
