// After every level: the points so far, and the lives and the level to come
// or the end of all levels; then a press and release, or a key.
#include "result.h"

#include <cstdint>

#include "core/game_state.h"
#include "devices/joystick.h"
#include "devices/keyboard_clock_speaker.h"
#include "devices/mouse.h"
#include "graphics/font.h"
#include "screen_texts.h"

namespace {

constexpr std::uint8_t kMagenta = 111;

void DrawFilled(const texts::PlacedFormat& place, const Text& text) {
  DrawText(text, place.x, place.y, kMagenta);
}

// The button of a screen: the mouse's left one when the mouse steers,
// otherwise either joystick button.
bool ButtonDown() {
  return GameState.ControlChoice.useMouse ? MouseLeftButton() : JoyAnyButton();
}

}  // namespace

void ResultScreen() {
  TraceScreen("result");
  const texts::GameTexts& t = Texts();
  DrawFilled(t.points, Filled(t.points.format, GameState.score));
  if (GameState.gameWon) {
    DrawPlaced(t.allDone, kMagenta);
  } else if (GameState.lives > 0) {
    DrawFilled(t.livesLeft, Filled(t.livesLeft.format, GameState.lives, 5));
    DrawFilled(t.nextLevel, Filled(t.nextLevel.format, GameState.level));
  }
  WaitPressRelease();
}

void WaitPressRelease() {
  while (!ButtonDown() && !KeyWaiting()) {
  }
  while (ButtonDown() && !KeyWaiting()) {
  }
  GameState.quitRequested = false;
  if (KeyWaiting()) {
    std::uint8_t scan = 0;
    if (ReadKey(scan) == kEsc) GameState.quitRequested = true;
  }
}
