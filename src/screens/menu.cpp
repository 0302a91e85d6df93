// The game-over menu: "New Game" on the left, "EXIT" on the right, chosen by
// the steering device and confirmed by its button or a key, while the
// credits scroll above the choices.
#include "menu.h"

#include <cstddef>

#include "choice_pair.h"
#include "core/game_state.h"
#include "devices/joystick.h"
#include "devices/keyboard_clock_speaker.h"
#include "devices/mouse.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/video.h"
#include "runtime/conversions.h"
#include "screen_texts.h"

std::uint16_t TickerOffset = 6;

namespace {

using texts::kCreditsLength;
constexpr std::size_t kWindowLength = texts::kCreditLineLength;
constexpr std::uint16_t kFirstOffset = kTextCellWidth;
constexpr std::uint16_t kLastOffset = kTextCellWidth * kCreditsLength;  // 648

constexpr std::uint8_t kSelected = 111;
constexpr std::uint8_t kOther = 112;
constexpr std::uint8_t kTickerColour = 116;

void DrawChoices(bool right) {
  DrawChoicePair(Texts().newGame, Texts().exit, kSelected, kOther, right);
}

// 0 .. 100 across the device's range. Without a device (no joystick
// calibration to read) the pointer rests on "New Game"; a key decides.
std::int16_t Position() {
  const ControlChoiceRecord& choice = GameState.ControlChoice;
  if (choice.useMouse) {
    std::int16_t x = 0, y = 0;
    bool left = false, right = false;
    MouseState(x, y, left, right);
    return x;
  }
  if (choice.useJoystick) return static_cast<std::int16_t>(TruncToInt(JoyAxisX() * 50) + 50);
  return 0;
}

bool Confirmed() {
  const ControlChoiceRecord& choice = GameState.ControlChoice;
  return (choice.useMouse && MouseLeftButton()) || (choice.useJoystick && JoyAnyButton()) ||
         KeyWaiting();
}

}  // namespace

void TickerStep() {
  // The window starts at character T div 6 and wraps from the text's end to its start.
  std::size_t first = TickerOffset / kTextCellWidth;
  const std::string_view credits = Texts().credits;
  Text window;
  for (std::size_t i = 0; i < kWindowLength; ++i) {
    window.push_back(credits[(first - 1 + i) % kCreditsLength]);
  }
  WaitRetrace();
  FillBox(94, 148, 120, 8, 0);
  DrawText(window, static_cast<std::uint16_t>(100 - TickerOffset % kTextCellWidth), 148,
           kTickerColour);
  TickerOffset = static_cast<std::uint16_t>(TickerOffset + 2);
  if (TickerOffset > kLastOffset) TickerOffset = kFirstOffset;
  GameState.tickMark = TickCount();
}

void GameOverMenu(bool& exitChosen) {
  if (!GameOver()) return;
  TraceScreen("menu");
  const ControlChoiceRecord& choice = GameState.ControlChoice;
  if (choice.useMouse) {
    MouseSetRange(0, 0, 100, 0);
    MouseSetPosition(0, 0);
  }
  bool rememberedRight = true;
  // A button still held from the screen before must not confirm at once.
  if (choice.useMouse) {
    while (MouseLeftButton() && !KeyWaiting()) {
    }
  } else {
    while (JoyAnyButton() && !KeyWaiting()) {
    }
  }
  TickerOffset = kFirstOffset;
  GameState.tickMark = TickCount();
  std::int16_t position = 0;
  do {
    if (TickCount() != GameState.tickMark) TickerStep();
    position = Position();
    bool currentRight = position >= 50;
    if (currentRight != rememberedRight) DrawChoices(currentRight);
    rememberedRight = currentRight;
  } while (!Confirmed());

  GameState.lives = 5;
  GameState.level = 1;
  exitChosen = position >= 50;
  if (KeyWaiting()) {
    std::uint8_t scan = 0;
    if (ReadKey(scan) == kEsc) exitChosen = true;
  }
}
