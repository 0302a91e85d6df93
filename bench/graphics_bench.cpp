// Wall-clock cost of the drawing the game does most: one Mode X frame (clear
// the hidden page, a few hundred single pixels, the flip) and the mode 13h
// screens' boxes, text and palette loads, all on the emulated PC.
#include <benchmark/benchmark.h>

#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/palette.h"
#include "graphics/video.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace {

// A machine attached for the length of one benchmark; no time limit.
class AttachedMachine {
 public:
  AttachedMachine() { pc::Attach(&machine_); }
  ~AttachedMachine() { pc::Attach(nullptr); }

 private:
  platform::Machine machine_;
};

void BM_ModeXFrame(benchmark::State& state) {
  AttachedMachine pc;
  InitModeX();
  SetDrawPage(1);
  for (auto _ : state) {
    ClearDrawPage();
    for (std::uint16_t i = 0; i < 300; ++i) {
      PutPixelX(static_cast<std::uint16_t>(i * 7 % 320), static_cast<std::uint16_t>(i % 200), 130);
    }
    ShowPage(DrawPage);
    SetDrawPage(static_cast<std::uint8_t>((DrawPage + 1) % 2));
  }
}
BENCHMARK(BM_ModeXFrame);

void BM_FillBoxWholeScreen(benchmark::State& state) {
  AttachedMachine pc;
  SetVideoMode(0x13);
  for (auto _ : state) FillBox(0, 0, 319, 199, 117);
}
BENCHMARK(BM_FillBoxWholeScreen);

void BM_DrawTextLine(benchmark::State& state) {
  AttachedMachine pc;
  SetVideoMode(0x13);
  for (auto _ : state) DrawText("HIGHSCORE 12345 - NEUES SPIEL? JA!", 10, 100, 113);
}
BENCHMARK(BM_DrawTextLine);

void BM_LoadGamePalette(benchmark::State& state) {
  AttachedMachine pc;
  SetVideoMode(0x13);
  for (auto _ : state) LoadGamePalette();
}
BENCHMARK(BM_LoadGamePalette);

}  // namespace

BENCHMARK_MAIN();
