// The end of the program: the picture closes onto a bright line across the
// middle, the line shrinks to a dot, the dot fades out, to three high tones.
#include "exit_animation.h"

#include "core/game_state.h"
#include "devices/keyboard_clock_speaker.h"
#include "graphics/draw.h"
#include "graphics/palette.h"
#include "graphics/video.h"

namespace {

constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kLine = 15;  // no screen after a level uses it: free to reprogram
constexpr std::uint16_t kMiddleRow = 100;
constexpr std::uint16_t kMiddleColumn = 160;

}  // namespace

void ExitAnimation() {
  TraceScreen("exit");
  // Top and bottom close in on the middle row, the bottom one step behind.
  for (std::uint16_t i = 0; i < kMiddleRow; ++i) {
    HLineInBank(0, 319, i, kBlack);
    if (i >= 1) HLineInBank(0, 319, static_cast<std::uint16_t>(200 - i), kBlack);
    WaitMs(2);
  }
  ToneOn(13000);
  HLineInBank(0, 319, kMiddleRow, kLine);
  SetDacEntry(kLine, 50, 50, 50);
  WaitMs(100);
  SetDacEntry(kLine, 63, 63, 63);
  WaitMs(100);

  ToneOn(15000);
  // Both ends of the line move in; only the middle pixel stays lit.
  for (std::uint16_t j = 0; j < kMiddleColumn; ++j) {
    PutPixelBios(j, kMiddleRow, kBlack);
    if (j >= 1) PutPixelBios(static_cast<std::uint16_t>(320 - j), kMiddleRow, kBlack);
    WaitMs(1);
  }
  PutPixelBios(kMiddleColumn, kMiddleRow, kLine);
  WaitMs(100);

  ToneOn(17000);
  for (int k = 62; k >= 0; --k) {
    auto grey = static_cast<std::uint8_t>(k);
    SetDacEntry(kLine, grey, grey, grey);
    WaitMs(10);
  }
  ToneOff();
  WaitMs(200);
  SetTextMode();
}
