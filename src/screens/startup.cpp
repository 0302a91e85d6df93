// The first screen of every run: the program's directory, the level files,
// the mouse, and the player's choice of steering device and handling.
#include "startup.h"

#include <cstdint>
#include <string>

#include "choice_pair.h"
#include "core/game_state.h"
#include "core/level_map.h"
#include "core/playfield.h"
#include "devices/joystick.h"
#include "devices/keyboard_clock_speaker.h"
#include "devices/mouse.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/video.h"
#include "platform/pc.h"
#include "runtime/conversions.h"
#include "runtime/files.h"
#include "runtime/program.h"
#include "screen_texts.h"

namespace {

constexpr char kPathSeparator = '/';
// The visible band is 11 rows of 16 cells: a shorter level would scroll on
// past the end of the map.
constexpr std::int32_t kShortestLevelFile = kVisibleRows * kMapColumns;

// Standard VGA colours: the game palette is not loaded before the first level.
constexpr std::uint8_t kBlue = 1;
constexpr std::uint8_t kLightRed = 12;
constexpr std::uint8_t kWhite = 15;

// The game says which level file is at fault on its console, and in its
// trace for the host, which may know where the files were sought.
[[noreturn]] void LevelFileFault(const texts::Format& line, int n, const char* fault) {
  pc::Trace("\"event\":\"levelFile\",\"level\":" + std::to_string(n) + ",\"fault\":\"" + fault +
            "\"");
  WriteConsoleLine(Filled(line, n));
  EndProgram(0);
}

// Every level file must open and hold at least the visible band. It is opened
// for reading only, so a read-only level file passes. The display is still in
// text mode.
void CheckLevelFiles() {
  for (int n = 1; n <= kLevelCount; ++n) {
    FileVar f;
    BindFile(f, GameState.ProgramDirectory + LevelFileNames[n]);
    OpenFileForReading(f);
    if (TakeIoError() != 0) {
      LevelFileFault(Texts().levelFileDidNotOpen, n, "open");
    }
    std::int32_t length = FileLength(f);
    std::uint16_t lengthError = TakeIoError();
    CloseFile(f);
    if (lengthError != 0 || length < kShortestLevelFile) {
      LevelFileFault(Texts().badLevelFile, n, "bad");
    }
  }
}

// Waits for the left mouse button or a change of the joystick buttons. A key
// other than Esc would leave a game that nothing can steer, so it is dropped
// and the prompt goes on waiting. Answers true when Esc ended the prompt.
bool ChooseDevice(bool baseline) {
  ControlChoiceRecord& choice = GameState.ControlChoice;
  choice.useMouse = false;
  choice.useJoystick = false;
  for (;;) {
    do {
      if (GameState.mousePresent && MouseLeftButton()) {
        choice.useMouse = true;
      } else if (JoyAnyButton() != baseline) {
        choice.useJoystick = true;
      }
    } while (!choice.useMouse && !choice.useJoystick && !KeyWaiting());
    if (choice.useMouse || choice.useJoystick) return false;
    std::uint8_t scan = 0;
    if (ReadKey(scan) == kEsc) return true;
  }
}

void CalibrateJoystick() {
  DrawPlaced(Texts().calibration, kLightRed);
  DrawPlaced(Texts().calibrationHelp, kWhite);
  if (!JoyCalibrate()) {
    SetTextMode();
    WriteConsoleLine(Text(Texts().badCalibration));
    EndProgram(0);
  }
}

// "schwer" (hard) on the left, "leicht" (easy) on the right of the mouse range 0..100; the
// chosen word is red, the other blue, and every change of side chirps.
void ChooseHandling() {
  MouseSetRange(0, 0, 100, 0);
  MouseSetRatio(15, 15);
  MouseSetPosition(0, 0);
  const texts::GameTexts& t = Texts();
  DrawPlaced(t.handling, kWhite);
  while (MouseLeftButton() && !KeyWaiting()) {
  }
  bool rememberedRight = true;
  std::int16_t x = 0, y = 0;
  bool left = false, right = false;
  do {
    MouseState(x, y, left, right);
    bool currentRight = x >= 50;
    if (currentRight != rememberedRight) {
      DrawChoicePair(t.hard, t.easy, kLightRed, kBlue, currentRight);
    }
    rememberedRight = currentRight;
  } while (!MouseLeftButton() && !KeyWaiting());
  GameState.ControlChoice.mouseEasy = x >= 50;
}

}  // namespace

// Characters come off the end until the last one left is the separator; the
// search stops at the start of a path that has none. The path is the host's,
// taken whole: it may be longer than the 255 characters of a text.
std::string ProgramDirectoryOf(const std::string& programPath) {
  std::string dir = programPath;
  while (!dir.empty()) {
    dir.pop_back();
    if (!dir.empty() && dir.back() == kPathSeparator) break;
  }
  return dir;
}

void StartUpScreen() {
  TraceScreen("startup");
  GameState.ProgramDirectory = ProgramDirectoryOf(ProgramPath());
  CheckLevelFiles();

  GameState.mousePresent = MouseDetect() && MouseReset();
  bool baseline = JoyAnyButton();
  GameState.lives = 5;
  GameState.level = 1;

  SetVideoMode(0x13);
  ClearScreen();
  DrawPlaced(Texts().prompt, kLightRed);
  bool escAtPrompt = ChooseDevice(baseline);

  if (GameState.ControlChoice.useJoystick) CalibrateJoystick();
  if (GameState.ControlChoice.useMouse) ChooseHandling();

  PrepareGameImages();

  // The last chance to leave: Esc, at the prompt or since.
  bool leave = escAtPrompt;
  if (!leave && KeyWaiting()) {
    std::uint8_t scan = 0;
    leave = ReadKey(scan) == kEsc;
  }
  if (leave) {
    SetTextMode();
    EndProgram(0);
  }
}
