/*
 * Checks the title screen on three levels: the arithmetic of one fade step, the complete series of
 * palette writes, and the picture at each retrace while the white wipe grows. The two fade
 * functions are first tested against exact integer rounding, and the screen test then uses them to
 * predict every palette write. Port recording and the retrace host must be in place before
 * TitleScreen runs, because the intermediate colours and pictures are gone afterwards.
 */
#include "screens/title.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

#include "graphics/assets/images.h"
#include "platform/host.h"
#include "screens_fixture.h"

namespace rotorflug::testing {
namespace {

struct Fade {
  int c, k, expected;
};

// The exact value is c * k / 256 + (63 - k), running from white at k = 0 to the colour at k = 63.
// For c = 128, k = 3 that is 1.5 + 60 = 61.5, which goes to the even 62, as does 62.5.
TEST(FadeTest, FadeInRoundsExactHalvesToEven) {
  const Fade cases[] = {
      {255, 63, 63}, {200, 63, 49}, {128, 63, 32},  // 31.5
      {1, 63, 0},    {128, 1, 62},                  // 62.5
      {128, 3, 62},                                 // 61.5
      {0, 0, 63},    {255, 0, 63},
  };
  for (const Fade& f : cases) {
    EXPECT_EQ(FadeInComponent(static_cast<std::uint8_t>(f.c), f.k), f.expected)
        << "c=" << f.c << " k=" << f.k;
  }
}

// The exact value is c * k / 256, so k = 0 is black for every component.
TEST(FadeTest, FadeOutRoundsExactHalvesToEven) {
  const Fade cases[] = {
      {128, 1, 0},    // 0.5
      {128, 3, 2},    // 1.5
      {255, 32, 32},  // 31.875
      {255, 63, 63}, {0, 63, 0}, {255, 0, 0},
  };
  for (const Fade& f : cases) {
    EXPECT_EQ(FadeOutComponent(static_cast<std::uint8_t>(f.c), f.k), f.expected)
        << "c=" << f.c << " k=" << f.k;
  }
}

// n / 256 to the nearest integer, halves to even, in integers.
int RoundQuarterBytes(int n) {
  // Expects n >= 0, as / and % round towards zero. n = 384 gives q = 1, r = 128, and the odd q
  // goes up to 2; n = 128 gives q = 0, which is even and stays.
  int q = n / 256, r = n % 256;
  if (r > 128 || (r == 128 && q % 2 == 1)) ++q;
  return q;
}

TEST(FadeTest, EveryStepIsTheExactValueRounded) {
  for (int k = 0; k <= 63; ++k) {
    for (int c = 0; c <= 255; ++c) {
      auto b = static_cast<std::uint8_t>(c);
      // The whole part 63 - k is brought to 256ths so that both terms share one rounding: c = 128,
      // k = 1 gives 128 + 15872 = 16000, or 62.5, and so 62.
      ASSERT_EQ(FadeInComponent(b, k), RoundQuarterBytes(c * k + (63 - k) * 256)) << c << " " << k;
      ASSERT_EQ(FadeOutComponent(b, k), RoundQuarterBytes(c * k)) << c << " " << k;
    }
  }
}

// Every SetDacEntry the screen makes, read back from the DAC port traffic.
struct DacWrite {
  int index;
  std::array<int, 3> rgb;
};
std::vector<DacWrite> DacWrites(const std::vector<platform::PortAccess>& log) {
  std::vector<DacWrite> writes;
  // Starts as if an entry were complete, so data before the first index is dropped and
  // writes.back() is never called on an empty list. Data after an entry's third component is
  // dropped too.
  int component = 3;
  for (const platform::PortAccess& a : log) {
    if (!a.write) continue;
    if (a.port == 0x3C8) {
      writes.push_back({a.value, {}});
      component = 0;
    } else if (a.port == 0x3C9 && component < 3) {
      writes.back().rgb[static_cast<std::size_t>(component++)] = a.value;
    }
  }
  return writes;
}

struct TitleWait {
  const char* what;
  bool mouse;
};

class TitleScreenTest : public ScreensTest, public ::testing::WithParamInterface<TitleWait> {};

TEST_P(TitleScreenTest, FadesThePictureInAndOutAroundAFreshPress) {
  const bool mouse = GetParam().mouse;
  GameState.ControlChoice.useMouse = mouse;
  GameState.ControlChoice.useJoystick = !mouse;
  // Values the title must clear, while lives and level have to survive it.
  GameState.score = 1234;
  GameState.gameWon = true;
  GameState.lives = 5;
  GameState.level = 1;
  SetVideoMode(0x13);
  // Recording starts after the mode is set, so the log holds only the screen's own traffic, as the
  // exact count below requires.
  machine().RecordPorts(true);

  // The chosen device's button is held on entry; the other device and the
  // keyboard do nothing here.
  auto own = [&](Nanos t, bool down) {
    machine().QueueInput(mouse ? InputEvent::MouseButton(t, 0, down)
                               : InputEvent::JoyButton(t, 1, down));
  };
  auto other = [&](Nanos t, bool down) {
    machine().QueueInput(mouse ? InputEvent::JoyButton(t, 1, down)
                               : InputEvent::MouseButton(t, 0, down));
  };
  // Neither the button held from time 0 nor its release at 2000 may end the wait; only the new
  // press at 5000 does.
  own(0, true);
  own(At(2000), false);
  other(At(3000), true);
  other(At(3100), false);
  Key(3200, kEnter, kScanEnter);
  const Nanos press = At(5000);
  own(press, true);

  EXPECT_EQ(RunProgram([] { TitleScreen(); }), -1);
  EXPECT_GT(machine().Now(), press);
  EXPECT_TRUE(Traced("title"));
  EXPECT_EQ(GameState.score, 0);
  EXPECT_FALSE(GameState.gameWon);
  EXPECT_EQ(GameState.lives, 5);
  EXPECT_EQ(GameState.level, 1);

  // The picture stays in video memory, centred, with black around it.
  Screen shown = Shown();
  // The 256 x 160 picture sits at ((320 - 256) / 2, (200 - 160) / 2) = (32, 20). Its indices
  // outlast the fade-out, which changes only the palette.
  const std::uint8_t* pixels = ImagePixels(TitlePicture);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      bool inside = x >= 32 && x < 288 && y >= 20 && y < 180;
      int expected = inside ? pixels[(y - 20) * 256 + (x - 32)] : 0;
      ASSERT_EQ(Pixel(shown, x, y), expected) << x << "," << y;
    }
  }

  // White, the fade-in over entries 1..255 and the fade-out over all 256.
  std::vector<DacWrite> writes = DacWrites(machine().portLog());
  // 256 + 16320 + 16384 = 32960 writes. The assertion stops the test here on a wrong count, which
  // keeps the running index n below within the list.
  ASSERT_EQ(writes.size(), 256u + 64 * 255 + 64 * 256);
  const std::uint8_t* palette = TitlePalette();
  std::size_t n = 0;
  for (int i = 1; i <= 255; ++i, ++n) {
    EXPECT_EQ(writes[n].index, i);
    EXPECT_EQ(writes[n].rgb, (std::array<int, 3>{63, 63, 63}));
  }
  // Entry 0 is set black after the white entries and left out of the fade-in, so the border stays
  // dark while the picture appears.
  EXPECT_EQ(writes[n].index, 0);
  EXPECT_EQ(writes[n++].rgb, (std::array<int, 3>{0, 0, 0}));
  for (int k = 0; k <= 63; ++k) {
    for (int i = 1; i <= 255; ++i, ++n) {
      const std::uint8_t* c = palette + 3 * i;
      ASSERT_EQ(writes[n].index, i);
      ASSERT_EQ(writes[n].rgb,
                (std::array<int, 3>{FadeInComponent(c[0], k), FadeInComponent(c[1], k),
                                    FadeInComponent(c[2], k)}));
    }
  }
  // Both fades give c * 63 / 256 at k = 63, so the fade-out begins at the colours where the
  // fade-in stopped.
  for (int k = 63; k >= 0; --k) {
    for (int i = 0; i <= 255; ++i, ++n) {
      const std::uint8_t* c = palette + 3 * i;
      ASSERT_EQ(writes[n].index, i);
      ASSERT_EQ(writes[n].rgb,
                (std::array<int, 3>{FadeOutComponent(c[0], k), FadeOutComponent(c[1], k),
                                    FadeOutComponent(c[2], k)}));
    }
  }
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(machine().vga().dac(i), (platform::Rgb6{0, 0, 0})) << i;
  }
}

// What the monitor shows at every retrace: the palette indices latched then.
class RetraceRecorder : public platform::Host {
 public:
  std::vector<Screen> pictures;
  // Copies the picture at each retrace, so the position in the list counts retraces.
  void OnRetrace(platform::Machine& m, Nanos) override {
    Screen s(320 * 200);
    m.vga().RenderIndices(m.LatchedStartAddress(), s.data());
    pictures.push_back(std::move(s));
  }
  Nanos Idle(platform::Machine&, Nanos until) override { return until; }
  void OnVideoModeChange(platform::Machine&, bool) override {}
  void OnConsoleOutput(std::string_view) override {}
  void OnTrace(std::string_view) override {}
};

// Drawing the wipe's diagonals takes longer than a retrace lasts, so each
// group of 15 shows at a retrace of its own: a white triangle x + y <= S in
// the frame (without its leftmost column), S = 15, 30, ... 390. The last
// group paints only 255 pixels, over before its retrace is, so the next
// retrace already shows the picture.
TEST_F(ScreensTest, TheTitlesTriangleGrowsOneStepPerRetrace) {
  GameState.ControlChoice.useJoystick = true;
  SetVideoMode(0x13);
  RetraceRecorder monitor;
  machine().SetHost(&monitor);
  machine().QueueInput(InputEvent::JoyButton(At(3000), 1, true));
  EXPECT_EQ(RunProgram([] { TitleScreen(); }), -1);
  // The recorder is a local object and the machine outlives it, so it is detached before the test
  // body ends.
  machine().SetHost(nullptr);

  auto triangle = [](const Screen& s, int x, int y) { return s[(20 + y) * 320 + 32 + x]; };
  // Skips the retraces before the wipe. The probe is (1, 0), as column 0 is not painted.
  std::size_t r = 0;
  while (r < monitor.pictures.size() && triangle(monitor.pictures[r], 1, 0) == 0) ++r;
  // 26 steps, and r advances with S, so a step that shows twice or is skipped fails. At S = 15 the
  // pixel (1, 14) is painted and (1, 15) is not.
  for (int S = 15; S <= 390; S += 15, ++r) {
    ASSERT_LT(r, monitor.pictures.size());
    const Screen& shown = monitor.pictures[r];
    for (int y = 0; y < 160; ++y) {
      for (int x = 0; x < 256; ++x) {
        ASSERT_EQ(triangle(shown, x, y), x >= 1 && x + y <= S ? 1 : 0)
            << "S = " << S << " at (" << x << ", " << y << ")";
      }
    }
  }
  ASSERT_LT(r, monitor.pictures.size());
  const std::uint8_t* pixels = ImagePixels(TitlePicture);
  for (int y = 0; y < 160; ++y) {
    for (int x = 0; x < 256; ++x) {
      // Palette indices are compared, not colours, so the picture can be checked whatever the
      // palette shows at that moment.
      ASSERT_EQ(triangle(monitor.pictures[r], x, y), pixels[y * 256 + x]) << x << "," << y;
    }
  }
}

// The two cases swap the roles of the devices: the one not chosen supplies the presses to be
// ignored.
INSTANTIATE_TEST_SUITE_P(Title, TitleScreenTest,
                         ::testing::Values(TitleWait{"mouse", true}, TitleWait{"joystick", false}),
                         WhatName());

}  // namespace
}  // namespace rotorflug::testing
