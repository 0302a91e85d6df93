/*
 * Runs the start-up screen from the level file check through the choice of device to the handling
 * choice or the joystick calibration, and checks how each path ends. The tests write level files
 * into the fixture's directory, queue input at virtual times and then call RunStartUp; -1 goes
 * with a finished start-up, 0 with a program that ended in text mode. Results are read from
 * GameState, the console output, the tones and the screen, which is compared with texts drawn on
 * another machine. Cutting the program directory out of a path is tested apart, without a machine.
 */
#include "screens/startup.h"

#include <gtest/gtest.h>

#include <string>

#include "core/playfield.h"
#include "devices/joystick.h"
#include "devices/keyboard_clock_speaker.h"
#include "graphics/font.h"
#include "screens_fixture.h"

namespace rotorflug::testing {
namespace {

class StartUpTest : public ScreensTest {
 protected:
  // Returns only when the start-up has ended, so a test has to queue its input beforehand; times
  // made with At() therefore count from before this call.
  int RunStartUp() {
    SpeakerInit();
    return RunProgram([] { StartUpScreen(); });
  }
  const ControlChoiceRecord& Choice() const { return GameState.ControlChoice; }
};

TEST(ProgramDirectoryTest, CutsAfterTheLastSeparatorAndNeverBeforeTheStart) {
  struct Case {
    const char* path;
    const char* directory;
  } cases[] = {
      {"/games/rotor/ROTORFLG.EXE", "/games/rotor/"},
      {"/ROTORFLG.EXE", "/"},
      {"/games/rotor/", "/games/"},  // the last character is cut before the search
      {"ROTORFLG.EXE", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgramDirectoryOf(c.path), c.directory) << c.path;
  }
  // A host path is taken whole, longer than a text may be.
  EXPECT_EQ(ProgramDirectoryOf(std::string("/d/").append(300, 'x')), "/d/");
  // Here the directory itself is long, 403 characters, where the path above has only a long file
  // name.
  const std::string deep = std::string("/").append(200, 'd').append("/").append(200, 'e') + "/";
  EXPECT_EQ(ProgramDirectoryOf(deep + "ROTORFLG.EXE"), deep);
}

// A level file that does not open, or holds less than the visible band, ends
// the program in text mode with one console line and exit code 0.
struct LevelFault {
  const char* what;
  int file;    // 1..6
  long bytes;  // -1: missing
  const char* line;
};

class LevelFileFaultTest : public StartUpTest, public ::testing::WithParamInterface<LevelFault> {};

TEST_P(LevelFileFaultTest, EndsWithItsConsoleLine) {
  const LevelFault& fault = GetParam();
  WriteLevels();
  std::string name = "lev" + std::to_string(fault.file) + ".lev";
  if (fault.bytes < 0) std::filesystem::remove(PathOf(name));
  if (fault.bytes >= 0) WriteFile(name, Bytes(static_cast<std::size_t>(fault.bytes), 0));
  EXPECT_EQ(RunStartUp(), 0);
  EXPECT_EQ(machine().ConsoleOutput(), fault.line);
  EXPECT_FALSE(machine().vga().graphics());
}

// 0x99 is the capital O umlaut of code page 437. The literal is split after it because a hex
// escape takes in every hex digit that follows, and the next letter is f. The 175-byte file marks
// the limit: 176 bytes are 11 rows of 16. The missing lev6 shows that the check reaches the last
// file and accepts exactly 176 bytes in the five before it.
INSTANTIATE_TEST_SUITE_P(
    StartUp, LevelFileFaultTest,
    ::testing::Values(LevelFault{"lev4 missing", 4, -1,
                                 "Fehler beim \x99"
                                 "ffnen von Leveldatei 4 aufgetreten!\r\n"},
                      LevelFault{"lev6 missing after five of exactly 11 rows", 6, -1,
                                 "Fehler beim \x99"
                                 "ffnen von Leveldatei 6 aufgetreten!\r\n"},
                      LevelFault{"lev3 one byte short of 11 rows", 3, 175,
                                 "Fehlerhafte Leveldatei 3!\r\n"},
                      LevelFault{"lev1 empty", 1, 0, "Fehlerhafte Leveldatei 1!\r\n"}),
    WhatName());

// The game only reads its levels: read-only level files (an installed copy, a
// read-only medium) pass the check, here for a user who may not write them.
TEST_F(StartUpTest, ReadOnlyLevelFilesPassTheCheck) {
  WriteLevels();
  ShareFiles("lev1.lev");
  // Has to follow ShareFiles, which leaves the files other than lev1.lev writable.
  for (int n = 2; n <= 6; ++n) ::chmod(PathOf("lev" + std::to_string(n) + ".lev").c_str(), 0444);
  machine().QueueInput(InputEvent::MouseButton(At(100), 0, true));
  machine().QueueInput(InputEvent::MouseButton(At(150), 0, false));
  Key(300, kEnter, kScanEnter);
  // The child works on its own copy of the machine and the queued input, and that state is lost
  // when it exits. So each failed check comes back as its own exit status: 1 for the result, 2 for
  // console output, 3 for the choice.
  int status = RunUnprivileged([&]() -> int {
    if (RunStartUp() != -1) return 1;
    if (!machine().ConsoleOutput().empty()) return 2;
    return Choice().useMouse ? 0 : 3;
  });
  if (status == kCannotDropPrivileges) GTEST_SKIP() << "no unprivileged user to test with";
  EXPECT_EQ(status, 0);
}

TEST_F(StartUpTest, MouseAndJoystickInOnePassChooseTheMouse) {
  WriteLevels();
  machine().QueueInput(InputEvent::MouseButton(At(100), 0, true));
  machine().QueueInput(InputEvent::JoyButton(At(100), 1, true));
  machine().QueueInput(InputEvent::MouseButton(At(150), 0, false));
  Key(300, kEnter, kScanEnter);  // ends the handling choice; consumed at the end

  EXPECT_EQ(RunStartUp(), -1);
  EXPECT_TRUE(Choice().useMouse);
  EXPECT_FALSE(Choice().useJoystick);
  // The mouse was never moved, so the choice stays on the left word, schwer.
  EXPECT_FALSE(Choice().mouseEasy);
  EXPECT_EQ(GameState.lives, 5);
  EXPECT_EQ(GameState.level, 1);
  EXPECT_EQ(GameState.ProgramDirectory, dir_ + "/");
  EXPECT_TRUE(machine().vga().graphics());
  EXPECT_FALSE(KeyWaiting());
  EXPECT_NE(TilePictures[1], nullptr);  // the pictures are prepared
  EXPECT_TRUE(Traced("startup"));

  Screen expected = Drawn([] {
    DrawText(
        "Maus- oder Joystickbutton dr\x81"
        "cken!",
        40, 10, 12);
    DrawText("Steuerung", 80, 40, 15);
    DrawText("schwer", 145, 40, 12);
    DrawText("leicht", 190, 40, 1);
  });
  EXPECT_EQ(Shown(), expected);
}

TEST_F(StartUpTest, ReleasingAButtonHeldFromTheStartChoosesTheJoystick) {
  WriteLevels();
  machine().QueueInput(InputEvent::JoyButton(0, 2, true));      // held before the baseline
  machine().QueueInput(InputEvent::MouseMove(At(100), 50, 0));  // moving the mouse chooses nothing
  // The prompt reacts to a change against its baseline, so letting go of the button counts as a
  // choice just as a press does.
  machine().QueueInput(InputEvent::JoyButton(At(200), 2, false));
  // The calibration: sweep left and right, then fire at the centre.
  machine().QueueInput(InputEvent::JoyAxis(At(300), -1.0));
  machine().QueueInput(InputEvent::JoyAxis(At(350), 1.0));
  machine().QueueInput(InputEvent::JoyAxis(At(400), 0.0));
  // The centre is taken when fire is pressed, so the axis has to be back at 0.0 by then; the sweep
  // before it supplies the minimum and maximum.
  machine().QueueInput(InputEvent::JoyButton(At(450), 1, true));
  machine().QueueInput(InputEvent::JoyButton(At(500), 1, false));

  EXPECT_EQ(RunStartUp(), -1);
  EXPECT_TRUE(Choice().useJoystick);
  EXPECT_FALSE(Choice().useMouse);
  EXPECT_LT(JoystickCalibration.minimum, JoystickCalibration.centre);
  EXPECT_LT(JoystickCalibration.centre, JoystickCalibration.maximum);

  Screen expected = Drawn([] {
    DrawText(
        "Maus- oder Joystickbutton dr\x81"
        "cken!",
        40, 10, 12);
    DrawText("Kalibrierung!", 110, 40, 12);
    DrawText("nach links und rechts, dann in der Mitte Feuer!", 20, 53, 15);
  });
  EXPECT_EQ(Shown(), expected);
}

TEST_F(StartUpTest, FireWithoutSweepingFailsTheCalibration) {
  WriteLevels();
  machine().QueueInput(InputEvent::JoyButton(At(100), 1, true));
  machine().QueueInput(InputEvent::JoyButton(At(150), 1, false));
  // The first press only chooses the joystick; this one is the calibration's fire. The axis has
  // not moved in between, so minimum, centre and maximum cannot lie apart.
  machine().QueueInput(InputEvent::JoyButton(At(300), 1, true));
  machine().QueueInput(InputEvent::JoyButton(At(350), 1, false));

  EXPECT_EQ(RunStartUp(), 0);
  EXPECT_EQ(machine().ConsoleOutput(), "Fehlerhafte Kalibrierung!\r\n");
  EXPECT_FALSE(machine().vga().graphics());
}

// The handling choice follows the mouse across x = 50 and chirps at every crossing.
struct Handling {
  const char* what;
  std::vector<int> path;  // positions the mouse visits in turn
  bool easy;
  std::vector<std::uint32_t> tones;
};

class HandlingTest : public StartUpTest, public ::testing::WithParamInterface<Handling> {};

TEST_P(HandlingTest, HighlightsTheSideOfTheMouse) {
  const Handling& h = GetParam();
  WriteLevels();
  MouseClick(100, 150);
  MousePointer pointer;
  std::int64_t ms = 200;
  // Each position gets its own time, 50 ms after the last: {50, 49, 30} arrive at 250, 300 and
  // 350, and the key at 400 ends the choice. The spacing lets the screen see each side before the
  // next move.
  for (int x : h.path) pointer.MoveTo(machine(), At(ms += 50), x);
  Key(ms + 50, 'x', 0x2D);

  EXPECT_EQ(RunStartUp(), -1);
  EXPECT_EQ(Choice().mouseEasy, h.easy);
  EXPECT_EQ(Tones(Heard()), h.tones);
  Screen shown = Shown();
  Screen words = Drawn([&] {
    DrawText("schwer", 145, 40, h.easy ? 1 : 12);
    DrawText("leicht", 190, 40, h.easy ? 12 : 1);
  });
  EXPECT_EQ(Region(shown, 145, 40, 225, 47), Region(words, 145, 40, 225, 47));
}

const std::uint32_t kLow = Divisor(200), kHigh = Divisor(500);

// The choice opens with one chirp from low to high, so even x49 has three entries. Each crossing
// adds three more: {50, 49, 30} crosses up and back, and 49 to 30 stays silent, which makes nine.
INSTANTIATE_TEST_SUITE_P(
    StartUp, HandlingTest,
    ::testing::Values(Handling{"x49", {49}, false, {kLow, kHigh, 0}},
                      Handling{"x50", {49, 50}, true, {kLow, kHigh, 0, kHigh, kLow, 0}},
                      Handling{"back_to_49",
                               {50, 49, 30},
                               false,
                               {kLow, kHigh, 0, kHigh, kLow, 0, kLow, kHigh, 0}},
                      Handling{"far_right", {100}, true, {kLow, kHigh, 0, kHigh, kLow, 0}}),
    WhatName());

TEST_F(StartUpTest, AKeyAtThePromptIsDroppedAndThePromptWaitsOn) {
  WriteLevels();
  Key(100, 'a', 0x1E);
  Key(200, kEnter, kScanEnter);
  MouseClick(300, 350);
  Key(400, kEnter, kScanEnter);

  EXPECT_EQ(RunStartUp(), -1);
  EXPECT_TRUE(Choice().useMouse);  // the keys did not end the prompt
}

TEST_F(StartUpTest, EscAtThePromptPreparesThePicturesAndEnds) {
  WriteLevels();
  Key(100, kEsc, kScanEsc);

  // Esc gives the same result as a level fault, but with the pictures prepared and no console
  // line.
  EXPECT_EQ(RunStartUp(), 0);
  EXPECT_FALSE(Choice().useMouse);
  EXPECT_FALSE(Choice().useJoystick);
  EXPECT_NE(TilePictures[1], nullptr);
  EXPECT_FALSE(machine().vga().graphics());
  EXPECT_EQ(machine().ConsoleOutput(), "");
}

TEST_F(StartUpTest, EscDuringTheHandlingChoiceKeepsTheHandlingAndEnds) {
  WriteLevels();
  MouseClick(100, 150);
  MousePointer pointer;
  pointer.MoveTo(machine(), At(200), 80);
  Key(300, kEsc, kScanEsc);

  EXPECT_EQ(RunStartUp(), 0);
  EXPECT_TRUE(Choice().mouseEasy);
  EXPECT_NE(TilePictures[1], nullptr);
  EXPECT_FALSE(machine().vga().graphics());
}

TEST_F(StartUpTest, WithoutAMouseDriverOnlyTheJoystickChooses) {
  platform::MachineConfig config;
  config.mouse = platform::MouseDriverKind::kAbsent;
  // Boot makes a new machine, so it has to come before the input is queued.
  Boot(config);
  WriteLevels();
  MouseClick(100, 150);
  // The click leaves the prompt waiting when there is no mouse driver, so Esc is needed to end the
  // run.
  Key(200, kEsc, kScanEsc);

  EXPECT_EQ(RunStartUp(), 0);
  EXPECT_FALSE(GameState.mousePresent);
  EXPECT_FALSE(Choice().useMouse);
}

}  // namespace
}  // namespace rotorflug::testing
