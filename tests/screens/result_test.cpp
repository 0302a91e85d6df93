/*
 * Runs ResultScreen and WaitPressRelease on the emulated PC and checks what they leave behind.
 * Each case sets GameState and queues its input in virtual time before the run, since the test
 * gets control back only when the run is over. The first suite then compares the whole picture
 * with the same texts drawn on a scratch machine; the second checks how and when the wait ended.
 */
#include "screens/result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/keyboard_clock_speaker.h"
#include "graphics/font.h"
#include "graphics/palette.h"
#include "screens_fixture.h"

namespace rotorflug::testing {
namespace {

struct Line {
  std::string text;
  int x, y;
};

struct Layout {
  const char* what;
  std::int32_t score;
  int lives, level;
  bool won;
  // The full text of the picture: a line missing here must be missing on the screen too.
  std::vector<Line> lines;
};

class ResultLayoutTest : public ScreensTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(ResultLayoutTest, DrawsItsLinesInMagenta) {
  const Layout& l = GetParam();
  GameState.score = l.score;
  GameState.lives = static_cast<std::uint8_t>(l.lives);
  GameState.level = static_cast<std::uint8_t>(l.level);
  GameState.gameWon = l.won;
  SetVideoMode(0x13);
  LoadGamePalette();
  // The run's only input, so this key has to end the screen's wait.
  Key(100, kEnter, kScanEnter);

  EXPECT_EQ(RunProgram([] { ResultScreen(); }), -1);
  EXPECT_TRUE(Traced("result"));
  Screen expected = Drawn([&] {
    for (const Line& line : l.lines) {
      DrawText(line.text, static_cast<std::uint16_t>(line.x), static_cast<std::uint16_t>(line.y),
               111);
    }
  });
  // Comparing all 64000 indices also proves absence: with no lives left only the score may show,
  // and after a win neither lives nor level.
  EXPECT_EQ(Shown(), expected);
}

// The level is shown as GameState holds it, so finishing level 1 shows 2. The score starts at x =
// 125 whether it has one digit or six.
INSTANTIATE_TEST_SUITE_P(
    Result, ResultLayoutTest,
    ::testing::Values(Layout{"level_1_completed",
                             57,
                             5,
                             2,
                             false,
                             {{"57 Punkte!", 125, 20},
                              {"noch 5 von 5 Leben!", 105, 40},
                              {"(in Level 2)", 120, 60}}},
                      Layout{"crash_in_level_3",
                             300,
                             2,
                             3,
                             false,
                             {{"300 Punkte!", 125, 20},
                              {"noch 2 von 5 Leben!", 105, 40},
                              {"(in Level 3)", 120, 60}}},
                      Layout{"last_life_lost", 0, 0, 3, false, {{"0 Punkte!", 125, 20}}},
                      Layout{"all_levels_done",
                             123456,
                             3,
                             7,
                             true,
                             {{"123456 Punkte!", 125, 20}, {"Du hast alles geschafft!", 95, 120}}}),
    WhatName());

// The closing wait: the chosen device's button pressed and released, or a
// key; Esc gives the game up.
struct Wait {
  const char* what;
  bool mouse;
  std::vector<InputEvent> input;  // times in milliseconds from the start
  bool quit;
  std::int64_t endsAfterMs;
};

class WaitPressReleaseTest : public ScreensTest, public ::testing::WithParamInterface<Wait> {};

TEST_P(WaitPressReleaseTest, EndsOnPressAndReleaseOrAKey) {
  const Wait& w = GetParam();
  GameState.ControlChoice.useMouse = w.mouse;
  GameState.ControlChoice.useJoystick = !w.mouse;
  GameState.quitRequested = true;  // cleared unless Esc ends the wait
  for (InputEvent e : w.input) {
    // The parameter is const and counts in milliseconds, so a copy of each event is scaled.
    e.time *= kMillisecond;
    machine().QueueInput(e);
  }

  EXPECT_EQ(RunProgram([] { WaitPressRelease(); }), -1);
  EXPECT_EQ(GameState.quitRequested, w.quit);
  EXPECT_GE(machine().Now(), w.endsAfterMs * kMillisecond);
  // The key that ended the wait must be used up, or a later read would find it.
  EXPECT_FALSE(KeyWaiting());
}

// Buttons of the device not chosen serve as decoys: in mouse_click the joystick press at 100 must
// not end the wait, which the bound of 300 ms shows. A button down since time 0 needs only its
// release.
INSTANTIATE_TEST_SUITE_P(
    Result, WaitPressReleaseTest,
    ::testing::Values(
        Wait{"mouse_click",
             true,
             {InputEvent::JoyButton(100, 1, true), InputEvent::MouseButton(200, 0, true),
              InputEvent::MouseButton(300, 0, false)},
             false,
             300},
        Wait{"mouse_held_from_before",
             true,
             {InputEvent::MouseButton(0, 0, true), InputEvent::MouseButton(500, 0, false)},
             false,
             500},
        Wait{"joystick_click",
             false,
             {InputEvent::MouseButton(100, 0, true), InputEvent::JoyButton(200, 2, true),
              InputEvent::JoyButton(300, 2, false)},
             false,
             300},
        Wait{"esc", true, {InputEvent::Key(100, kEsc, kScanEsc)}, true, 100},
        Wait{"esc_while_button_held",
             false,
             {InputEvent::JoyButton(100, 1, true), InputEvent::Key(200, kEsc, kScanEsc)},
             true,
             200},
        Wait{"other_key", false, {InputEvent::Key(100, 'a', 0x1E)}, false, 100}),
    WhatName());

}  // namespace
}  // namespace rotorflug::testing
