/*
 * Resets the globals, then alternates PlayLevel and AfterLevel until the menu reports the exit
 * choice, after which the farewell runs once. The title is decided anew on each pass from the
 * level and lives in GameState. The reset must precede the start-up, whose settings it could
 * otherwise wipe.
 */
#include "main_sequence.h"

#include "core/game_state.h"
#include "core/level_loop.h"
#include "core/level_map.h"
#include "core/playfield.h"
#include "devices/joystick.h"
#include "devices/keyboard_clock_speaker.h"
#include "graphics/video.h"
#include "runtime/program.h"
#include "screens/exit_animation.h"
#include "screens/highscore.h"
#include "screens/menu.h"
#include "screens/result.h"
#include "screens/startup.h"
#include "screens/title.h"

void ResetAllGlobals() {
  GameState = {};
  LevelMap = {};
  StarField = {};
  PlanarTiles = {};
  // These pointers become null, so PrepareGameImages must run before DrawHelicopter reads them.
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
