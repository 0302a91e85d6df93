// The title of every new game: a white wipe, the picture fading in from
// white, a button press, the fade to black, and the new game's reset.
#include "title.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/game_state.h"
#include "devices/joystick.h"
#include "devices/mouse.h"
#include "graphics/assets/images.h"
#include "graphics/draw.h"
#include "graphics/palette.h"
#include "graphics/video.h"
#include "platform/pc.h"

namespace {

constexpr std::uint16_t kPictureX = 32, kPictureY = 20;  // centres the 256 x 160 picture
constexpr int kWipeSteps = 416;
constexpr int kWipeStepsPerRetrace = 15;
constexpr int kFullWeight = 63;

// The diagonal x + y = s of the picture frame, one per step, straight into
// the screen memory; the frame's leftmost column stays black until the
// picture covers it.
void DiagonalWipe() {
  for (int s = 1; s <= kWipeSteps; ++s) {
    for (int x = s; x >= 1; --x) {
      int y = s - x;
      if (x < static_cast<int>(kTitleWidth) && y < static_cast<int>(kTitleHeight)) {
        auto offset = static_cast<std::uint16_t>((kPictureY + y) * ScreenWidth + kPictureX + x);
        pc::PokeByte(pc::kVideoSegment, offset, 1);
      }
    }
    if (s % kWipeStepsPerRetrace == 0) WaitRetrace();
  }
}

void WaitForButtonPress() {
  if (GameState.ControlChoice.useMouse) {
    while (MouseLeftButton()) {
    }
    while (!MouseLeftButton()) {
    }
  } else {
    while (JoyAnyButton()) {
    }
    while (!JoyAnyButton()) {
    }
  }
}

}  // namespace

// c / 256 x k + (63 - k) / 63 x 63: both terms are exact with a 64-bit
// significand, so a result that lands on a half is a true half.
std::uint8_t FadeInComponent(std::uint8_t c, int k) {
  Real weight = static_cast<Real>(c) / 256 * k;
  Real white = static_cast<Real>(kFullWeight - k) / kFullWeight * kFullWeight;
  return static_cast<std::uint8_t>(RoundToInt(weight + white));
}

std::uint8_t FadeOutComponent(std::uint8_t c, int k) {
  return static_cast<std::uint8_t>(RoundToInt(static_cast<Real>(c) / 256 * k));
}

namespace {

// A fade's component at step k, each worked out once by the same arithmetic:
// the title's palette repeats few values over its 64 steps and two fades.
template <std::uint8_t (*Fade)(std::uint8_t, int)>
std::uint8_t Faded(std::uint8_t c, int k) {
  static std::array<std::array<std::int16_t, 256>, kFullWeight + 1> known = [] {
    std::array<std::array<std::int16_t, 256>, kFullWeight + 1> none;
    for (auto& step : none) step.fill(-1);
    return none;
  }();
  std::int16_t& v = known[static_cast<std::size_t>(k)][c];
  if (v < 0) v = Fade(c, k);
  return static_cast<std::uint8_t>(v);
}

}  // namespace

void TitleScreen() {
  TraceScreen("title");
  SelectBank(0);
  for (int i = 1; i <= 255; ++i) {
    SetDacEntry(static_cast<std::uint8_t>(i), 63, 63, 63);
  }
  SetDacEntry(0, 0, 0, 0);
  ClearScreen();
  DiagonalWipe();

  // Every picture colour is still white: the picture appears as it fades in.
  PutPicture(kPictureX, kPictureY, kTitleWidth, kTitleHeight, ImagePixels(TitlePicture));
  const std::uint8_t* palette = TitlePalette();
  for (int k = 0; k <= kFullWeight; ++k) {
    for (int i = 1; i <= 255; ++i) {  // entry 0 stays black
      const std::uint8_t* rgb = palette + 3 * i;
      SetDacEntry(static_cast<std::uint8_t>(i), Faded<FadeInComponent>(rgb[0], k),
                  Faded<FadeInComponent>(rgb[1], k), Faded<FadeInComponent>(rgb[2], k));
    }
    WaitRetrace();
  }

  WaitForButtonPress();

  for (int k = kFullWeight; k >= 0; --k) {
    for (int i = 0; i <= 255; ++i) {
      const std::uint8_t* rgb = palette + 3 * i;
      SetDacEntry(static_cast<std::uint8_t>(i), Faded<FadeOutComponent>(rgb[0], k),
                  Faded<FadeOutComponent>(rgb[1], k), Faded<FadeOutComponent>(rgb[2], k));
    }
    WaitRetrace();
  }

  GameState.score = 0;
  GameState.gameWon = false;
  GameState.lives = 5;
  GameState.level = 1;
}
