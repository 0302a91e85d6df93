/*
 * Drives the game-over menu and the credits ticker and compares the outcome with pictures drawn on
 * a second machine. A menu case is a list of timed steps; the test turns them into mouse, stick,
 * button and key events, runs the menu, and checks the choice, the reset lives and level and the
 * marked word. The input has to be queued before the run, because the menu reads it while
 * RunProgram is still busy. Further tests cover the chirps, a game with lives left and the
 * ticker's scrolling window.
 */
#include "screens/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/joystick.h"
#include "devices/keyboard_clock_speaker.h"
#include "devices/mouse.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "screens_fixture.h"
#include "texts/game_texts.h"

namespace rotorflug::testing {
namespace {

enum class Device { kMouse, kJoystick, kNone };
enum class Marked { kNewGame, kExit, kNothing };

// `kind` decides which field counts: `value` for kMouseTo and kStick, `input` for kInput. `ms`
// counts from the moment the steps are queued, not from the start of the machine.
struct Step {
  enum Kind { kMouseTo, kStick, kInput } kind;
  std::int64_t ms;
  double value = 0;  // mouse position or stick axis
  InputEvent input = {};
};
Step MouseTo(std::int64_t ms, int x) {
  return {Step::kMouseTo, ms, static_cast<double>(x)};
}
Step Stick(std::int64_t ms, double axis) {
  return {Step::kStick, ms, axis};
}
Step Input(std::int64_t ms, InputEvent e) {
  return {Step::kInput, ms, 0, e};
}
Step Click(std::int64_t ms, bool down) {
  return Input(ms, InputEvent::MouseButton(0, 0, down));
}
Step Fire(std::int64_t ms, bool down) {
  return Input(ms, InputEvent::JoyButton(0, 1, down));
}
Step Press(std::int64_t ms, std::uint8_t ch, std::uint8_t scan) {
  return Input(ms, InputEvent::Key(0, ch, scan));
}

// Stick axes that the calibration below turns into exactly -1/32 and -1/64.
constexpr double kAxisLeftOf50 = 0.0;
constexpr double kAxisAt50 = 0.0025;

struct MenuCase {
  const char* what;
  Device device;
  std::vector<Step> steps;
  bool exitChosen;
  Marked marked;
};

class GameOverMenuTest : public ScreensTest, public ::testing::WithParamInterface<MenuCase> {
 protected:
  // One raw count step of the stick is 1/64 of the left half-range, and the
  // stick at rest reads two counts left of the centre.
  void CalibrateExactly() {
    machine().QueueInput(InputEvent::JoyAxis(machine().Now(), kAxisLeftOf50));
    std::uint16_t left = JoyReadX();
    machine().QueueInput(InputEvent::JoyAxis(machine().Now(), kAxisAt50));
    ASSERT_EQ(JoyReadX(), left + 1);
    // With the centre at left + 2 and the minimum 64 counts below the centre, the reading `left`
    // gives -2/64 = -1/32 and `left + 1` gives -1/64. Both are exact in binary, so the assertions
    // may compare for equality.
    std::uint16_t centre = static_cast<std::uint16_t>(left + 2);
    JoystickCalibration = {static_cast<std::uint16_t>(centre - 64), centre,
                           static_cast<std::uint16_t>(centre + 400)};
    ASSERT_EQ(JoyAxisX(), -1.0L / 64);
    machine().QueueInput(InputEvent::JoyAxis(machine().Now(), kAxisLeftOf50));
    ASSERT_EQ(JoyAxisX(), -1.0L / 32);
  }
};

TEST_P(GameOverMenuTest, ChoosesBySideAndConfirms) {
  const MenuCase& c = GetParam();
  GameState.lives = 0;
  GameState.level = 4;
  GameState.ControlChoice.useMouse = c.device == Device::kMouse;
  GameState.ControlChoice.useJoystick = c.device == Device::kJoystick;
  SpeakerInit();
  MouseSetRatio(15, 15);  // as the start-up leaves it
  SetVideoMode(0x13);
  if (c.device == Device::kJoystick) CalibrateExactly();
  // The mouse starts far to the right: the menu puts it at 0 itself.
  machine().QueueInput(InputEvent::MouseMove(machine().Now(), 500, 0));
  // MousePointer counts from x = 0 with ratio 15, so its mickeys reach the wanted positions only
  // because the menu resets the position and MouseSetRatio was given 15. Going from 0 to 49 takes
  // 92 mickeys: 92 * 8 = 736, and 736 / 15 is 49, remainder 1.
  MousePointer pointer;
  const Nanos start = machine().Now();
  for (const Step& s : c.steps) {
    Nanos t = start + s.ms * kMillisecond;
    if (s.kind == Step::kMouseTo) pointer.MoveTo(machine(), t, static_cast<int>(s.value));
    if (s.kind == Step::kStick) machine().QueueInput(InputEvent::JoyAxis(t, s.value));
    if (s.kind == Step::kInput) {
      InputEvent e = s.input;
      // The helpers build their events with time 0, since the start is known only here, after the
      // calibration.
      e.time = t;
      machine().QueueInput(e);
    }
  }

  bool exitChosen = false;
  EXPECT_EQ(RunProgram([&] { GameOverMenu(exitChosen); }), -1);
  EXPECT_EQ(exitChosen, c.exitChosen);
  EXPECT_EQ(GameState.lives, 5);
  EXPECT_EQ(GameState.level, 1);
  EXPECT_FALSE(KeyWaiting());
  EXPECT_TRUE(Traced("menu"));

  Screen expected = Drawn([&] {
    if (c.marked == Marked::kNothing) return;
    DrawText("New Game", 100, 168, c.marked == Marked::kNewGame ? 111 : 112);
    DrawText("EXIT", 180, 168, c.marked == Marked::kExit ? 111 : 112);
  });
  EXPECT_EQ(Region(Shown(), 100, 168, 210, 175), Region(expected, 100, 168, 210, 175));
}

// The sides meet between 49 and 50: 49 is still New Game, 50 is Exit. Esc chooses Exit without
// moving the mark, so mouse_esc_on_the_left still shows New Game. In mouse_held_from_before the
// button is down from the start and released at 80; a choice made there would be Exit, so the
// expected New Game shows that the fresh press at 10 decides. A stick resting at 50 from the start
// chooses Exit with neither word drawn, while moving left and then right does mark Exit.
INSTANTIATE_TEST_SUITE_P(
    Menu, GameOverMenuTest,
    ::testing::Values(
        MenuCase{"mouse_click_at_0",
                 Device::kMouse,
                 {Click(200, true), Click(250, false)},
                 false,
                 Marked::kNewGame},
        MenuCase{"mouse_click_at_30",
                 Device::kMouse,
                 {MouseTo(100, 30), Click(200, true), Click(250, false)},
                 false,
                 Marked::kNewGame},
        MenuCase{"mouse_enter_at_50",
                 Device::kMouse,
                 {MouseTo(100, 49), MouseTo(150, 50), Press(300, kEnter, kScanEnter)},
                 true,
                 Marked::kExit},
        MenuCase{"mouse_click_back_at_49",
                 Device::kMouse,
                 {MouseTo(100, 50), MouseTo(150, 49), Click(300, true)},
                 false,
                 Marked::kNewGame},
        MenuCase{"mouse_esc_on_the_left",
                 Device::kMouse,
                 {Press(300, kEsc, kScanEsc)},
                 true,
                 Marked::kNewGame},
        MenuCase{"mouse_held_from_before",
                 Device::kMouse,
                 {Click(0, true), MouseTo(100, 80), Click(200, false), MouseTo(300, 10),
                  Click(400, true)},
                 false,
                 Marked::kNewGame},
        MenuCase{"stick_at_49_fires",
                 Device::kJoystick,
                 {Stick(0, kAxisLeftOf50), Fire(300, true)},
                 false,
                 Marked::kNewGame},
        MenuCase{"stick_at_50_fires_undrawn",
                 Device::kJoystick,
                 {Stick(0, kAxisAt50), Fire(300, true)},
                 true,
                 Marked::kNothing},
        MenuCase{"stick_left_then_right",
                 Device::kJoystick,
                 {Stick(0, kAxisAt50), Stick(100, -1.0), Stick(200, 1.0),
                  Press(300, kEnter, kScanEnter)},
                 true,
                 Marked::kExit},
        MenuCase{"stick_held_from_before",
                 Device::kJoystick,
                 {Fire(0, true), Stick(0, -1.0), Fire(200, false), Fire(400, true)},
                 false,
                 Marked::kNewGame},
        MenuCase{"no_device_enter",
                 Device::kNone,
                 {Press(300, kEnter, kScanEnter)},
                 false,
                 Marked::kNewGame},
        MenuCase{
            "no_device_esc", Device::kNone, {Press(300, kEsc, kScanEsc)}, true, Marked::kNewGame}),
    WhatName());

TEST_F(ScreensTest, MenuChirpsUpForNewGameAndDownForExit) {
  GameState.lives = 0;
  GameState.ControlChoice.useMouse = true;
  SpeakerInit();
  MouseSetRatio(15, 15);
  SetVideoMode(0x13);
  MousePointer pointer;
  pointer.MoveTo(machine(), At(100), 50);
  pointer.MoveTo(machine(), At(200), 49);
  Key(300, kEnter, kScanEnter);
  bool exitChosen = false;
  EXPECT_EQ(RunProgram([&] { GameOverMenu(exitChosen); }), -1);
  // The names follow the pitch, not the divisor: 1193180 / 200 gives 5965 and 1193180 / 500 gives
  // 2386. The first three entries sound as the menu opens on New Game, the next three at 50, the
  // last three back at 49.
  const std::uint32_t low = Divisor(200), high = Divisor(500);
  EXPECT_EQ(Tones(Heard()),
            (std::vector<std::uint32_t>{low, high, 0, high, low, 0, low, high, 0}));
}

TEST_F(ScreensTest, MenuDoesNothingWhileTheGameGoesOn) {
  GameState.lives = 3;
  GameState.level = 4;
  GameState.ControlChoice.useMouse = true;
  SetVideoMode(0x13);
  // Due at once, so a menu that read the keyboard would consume it; KeyWaiting below shows that
  // the key was left alone.
  Key(0, kEsc, kScanEsc);
  bool exitChosen = false;
  EXPECT_EQ(RunProgram([&] { GameOverMenu(exitChosen); }), -1);
  EXPECT_FALSE(exitChosen);
  EXPECT_EQ(GameState.lives, 3);
  EXPECT_EQ(GameState.level, 4);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_FALSE(Traced("menu"));
  EXPECT_EQ(Shown(), Screen(320 * 200, 0));
}

// One ticker step draws the 19-character window that starts at character
// T div 6, cyclically, at x = 100 - T mod 6.
struct Window {
  std::uint16_t offset;
  std::string text;
  int x;
  std::uint16_t next;
};

TEST_F(ScreensTest, TickerShowsItsWindow) {
  const std::string t(texts::CurrentGameTexts().credits);
  // The first character counts as 1, so substr starts at T div 6 - 1. T = 600 gives index 99: the
  // last 9 of 108 characters, then 10 from the front to fill 19. T = 648 starts with the last
  // character and is followed by 6, not 650.
  const Window cases[] = {
      {6, t.substr(0, 19), 100, 8},
      {8, t.substr(0, 19), 98, 10},
      {10, t.substr(0, 19), 96, 12},
      {12, t.substr(1, 19), 100, 14},
      {24, t.substr(3, 19), 100, 26},
      {600, t.substr(99, 9) + t.substr(0, 10), 100, 602},
      {648, t.substr(107, 1) + t.substr(0, 18), 100, 6},
  };
  SetVideoMode(0x13);
  for (const Window& w : cases) {
    FillBox(80, 140, 150, 20, 116);  // whatever was there is cleared
    TickerOffset = w.offset;
    TickerStep();
    EXPECT_EQ(TickerOffset, w.next) << w.offset;
    EXPECT_EQ(GameState.tickMark, TickCount());
    Screen expected = Drawn([&] {
      FillBox(80, 140, 150, 20, 116);
      FillBox(94, 148, 120, 8, 0);
      DrawText(w.text, static_cast<std::uint16_t>(w.x), 148, 116);
    });
    EXPECT_EQ(Region(Shown(), 80, 140, 230, 160), Region(expected, 80, 140, 230, 160))
        << "T = " << w.offset;
  }
}

}  // namespace
}  // namespace rotorflug::testing
