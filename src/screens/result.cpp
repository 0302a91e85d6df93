// After every level: the points so far, and the lives and the level to come
// or the end of all levels; then a press and release, or a key.
#include "result.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "core/game_state.h"
#include "devices/joystick.h"
#include "devices/keyboard_clock_speaker.h"
#include "devices/mouse.h"
#include "graphics/font.h"
#include "runtime/conversions.h"

namespace {

constexpr std::uint8_t kMagenta = 111;

Text Join(std::initializer_list<std::string_view> parts) {
  Text t;
  for (std::string_view p : parts) t = JoinText(t, p);
  return t;
}

// The button of a screen: the mouse's left one when the mouse steers,
// otherwise either joystick button.
bool ButtonDown() {
  return GameState.ControlChoice.useMouse ? MouseLeftButton() : JoyAnyButton();
}

}  // namespace

void ResultScreen() {
  TraceScreen("result");
  DrawText(JoinText(IntToText(GameState.score), " Punkte!"), 125, 20, kMagenta);
  if (GameState.gameWon) {
    DrawText("Du hast alles geschafft!", 95, 120, kMagenta);
  } else if (GameState.lives > 0) {
    DrawText(Join({"noch ", IntToText(GameState.lives), " von ", IntToText(5), " Leben!"}), 105, 40,
             kMagenta);
    DrawText(Join({"(in Level ", IntToText(GameState.level), ")"}), 120, 60, kMagenta);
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
