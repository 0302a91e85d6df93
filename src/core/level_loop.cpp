#include "level_loop.h"

#include <string>

#include "collision.h"
#include "devices/joystick.h"
#include "devices/keyboard_clock_speaker.h"
#include "devices/mouse.h"
#include "flight.h"
#include "game_state.h"
#include "graphics/palette.h"
#include "graphics/video.h"
#include "level_map.h"
#include "platform/pc.h"
#include "playfield.h"

std::uint8_t scrollStep = 1;
bool shotSound = false;

namespace {

constexpr std::uint16_t kEndToneStep = 200;  // Hz per frame of the falling tone
constexpr int kEndToneBase = 35;
constexpr std::int32_t kCompletionBonus = 50;
constexpr std::int32_t kWinBonusPerLife = 250;

// Two pixels of landscape per BIOS tick: a frame that finds its tick already
// passed lets the next frame scroll two pixels to catch up.
void PaceFrame(const FlightState& f) {
  // Wrapping 32-bit arithmetic, compared as signed values.
  const std::int32_t target = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(GameState.tickMark) + static_cast<std::uint32_t>(f.scrollPos / 2));
  if (target < TickCount()) {
    scrollStep = 2;
    return;
  }
  while (TickCount() < target) {
  }
  scrollStep = 1;
}

const char* Flag(bool b) {
  return b ? "true" : "false";
}

}  // namespace

void InitLevel(FlightState& f) {
  InitModeX();
  SetDrawPage(1);
  LoadGamePalette();
  const ControlChoiceRecord& c = GameState.ControlChoice;
  if (c.useMouse) {
    // The level does not begin under a held button.
    while (MouseLeftButton()) {
    }
    if (c.mouseEasy) {
      // The helicopter's own range of centre columns.
      MouseSetRange(kMinTenths / 10, 0, kMaxTenths / 10, 1);
      MouseSetPosition(kStartTenths / 10, 0);
    } else {
      MouseSetRange(0, 0, 69, 1);  // a speed: 35 is standing still
      MouseSetPosition(kNeutralSteer, 0);
    }
  }
  if (c.useJoystick) {
    while (JoyAnyButton()) {
    }
  }
  f.xTenths = kStartTenths;
  f.xPixels = kStartTenths / 10;
  f.scrollPos = 0;
  f.endCounter = 0;
  f.steer = kNeutralSteer;
  LoadLevelFile();
  for (Shot& s : f.shots) s.y = kShotStopped;
  f.crashed = false;
  f.levelOver = false;
  f.levelComplete = false;
  f.triggerHeld = false;
  GameState.quitRequested = false;
  for (int i = 0; i < kStarCount; ++i) PushStar();
  GameState.tickMark = TickCount();
}

void UpdateLevelState(FlightState& f) {
  if (KeyWaiting()) {
    std::uint8_t scan = 0;
    if (ReadKey(scan) == kEsc) {
      // Giving up ends the game: the crash that follows takes the last life.
      GameState.quitRequested = true;
      GameState.lives = 1;
    }
  }
  if (CheckCollisions(f) || GameState.quitRequested) f.crashed = true;
  if (f.scrollPos > LevelLengthThreshold() && !f.crashed) f.levelComplete = true;
  if (f.crashed || f.levelComplete) ++f.endCounter;
  if (f.endCounter > kEndFrames) f.levelOver = true;
  if (f.endCounter > 0) {
    ToneOn(static_cast<std::uint16_t>((kEndToneBase - f.endCounter) * kEndToneStep));
  }
}

void BookLevelResult(const FlightState& f) {
  ToneOff();
  SetVideoMode(0x13);
  LoadGamePalette();
  // The crash is booked first, so a win bonus counts the lives after it.
  if (f.crashed && GameState.lives > 0) --GameState.lives;
  if (f.levelComplete) {
    GameState.score += kCompletionBonus;
    ++GameState.level;
    if (GameState.level > kLevelCount) {
      GameState.gameWon = true;
      GameState.score += GameState.lives * kWinBonusPerLife;
    }
  }
}

void PlayLevel() {
  FlightState f;
  InitLevel(f);
  TraceScreen("level");
  std::uint32_t frame = 0;
  do {
    ++frame;
    f.scrollPos += scrollStep;
    ClearDrawPage();
    DrawPlayfield(f);
    DrawHelicopter(f, f.endCounter);
    // The stars drift at half the landscape's speed.
    if (scrollStep == 2 || f.scrollPos % 2 == 0) PushStar();
    PaceFrame(f);
    ShowPage(DrawPage);
    SetDrawPage(static_cast<std::uint8_t>((DrawPage + 1) % 2));
    UpdateFlight(f);
    UpdateLevelState(f);
    TraceFrame(f, frame);
  } while (!f.levelOver);
  BookLevelResult(f);
}

void TraceFrame(const FlightState& f, std::uint32_t frame) {
  std::string line = "\"event\":\"frame\",\"frame\":" + std::to_string(frame);
  line += ",\"scrollPos\":" + std::to_string(f.scrollPos);
  line += ",\"scrollStep\":" + std::to_string(scrollStep);
  line += ",\"xTenths\":" + std::to_string(f.xTenths);
  line += ",\"xPixels\":" + std::to_string(f.xPixels);
  line += ",\"steer\":" + std::to_string(f.steer);
  line += ",\"crashed\":";
  line += Flag(f.crashed);
  line += ",\"levelComplete\":";
  line += Flag(f.levelComplete);
  line += ",\"endCounter\":" + std::to_string(f.endCounter);
  line += ",\"score\":" + std::to_string(GameState.score);
  line += ",\"lives\":" + std::to_string(GameState.lives);
  line += ",\"shots\":[";
  bool first = true;
  for (int slot = 1; slot <= kShotSlots; ++slot) {
    const Shot& s = f.shots[slot - 1];
    if (s.y >= kShotFree) continue;
    if (!first) line += ',';
    first = false;
    line +=
        '[' + std::to_string(slot) + ',' + std::to_string(s.x) + ',' + std::to_string(s.y) + ']';
  }
  line += ']';
  pc::Trace(line);
}
