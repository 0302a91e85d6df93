/*
 * Runs ExitAnimation on a filled mode 13h screen and checks the pictures, port writes, tones and
 * trace line it leaves. A recording host collects one frame per retrace while the animation runs,
 * and the assertions then look for a full line at y = 100, a last dot at x = 160 and a faded DAC
 * entry 15. The setup has an order: palette and screen come first, then the host and the port log,
 * so that only the animation is recorded.
 */
#include "screens/exit_animation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/keyboard_clock_speaker.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/palette.h"
#include "platform/host.h"
#include "screens_fixture.h"

namespace rotorflug::testing {
namespace {

// Keeps every picture a monitor showed in graphics mode, with DAC entry 15.
class FrameRecorder : public platform::Host {
 public:
  struct Frame {
    Screen indices;
    platform::Rgb6 entry15;
  };
  void OnRetrace(platform::Machine& m, Nanos) override {
    // The animation ends in text mode, so without this check the last element of `frames` could
    // come from a text screen instead of showing the dot.
    if (!m.vga().graphics()) return;
    Frame f{Screen(320 * 200), m.vga().dac(15)};
    m.vga().RenderIndices(m.LatchedStartAddress(), f.indices.data());
    frames.push_back(std::move(f));
  }
  Nanos Idle(platform::Machine&, Nanos until) override { return until; }
  void OnVideoModeChange(platform::Machine&, bool) override {}
  void OnConsoleOutput(std::string_view) override {}
  void OnTrace(std::string_view line) override { traces.emplace_back(line); }
  std::vector<Frame> frames;
  std::vector<std::string> traces;
};

// Only pixels in `lit` are colour 15; everything else is black.
bool OnlyLit(const Screen& s, int y, int x0, int x1) {
  for (int py = 0; py < 200; ++py) {
    for (int px = 0; px < 320; ++px) {
      bool on = py == y && px >= x0 && px <= x1;
      if (s[py * 320 + px] != (on ? 15 : 0)) return false;
    }
  }
  return true;
}

TEST_F(ScreensTest, ExitAnimationClosesOntoALineAndADotAndEndsInTextMode) {
  SpeakerInit();
  SetVideoMode(0x13);
  LoadGamePalette();
  FillBox(0, 0, 319, 199, 113);  // a full screen to close
  DrawText("EXIT", 180, 168, 111);
  FrameRecorder recorder;
  machine().SetHost(&recorder);
  machine().RecordPorts(true);

  EXPECT_EQ(RunProgram([] { ExitAnimation(); }), -1);
  machine().SetHost(nullptr);
  EXPECT_FALSE(machine().vga().graphics());
  EXPECT_FALSE(machine().speaker().current().sounding());
  ASSERT_EQ(recorder.traces.size(), 1u);
  EXPECT_NE(recorder.traces[0].find("\"name\":\"exit\""), std::string::npos);

  ASSERT_FALSE(recorder.frames.empty());
  bool sawLine = false;
  for (const auto& f : recorder.frames) sawLine = sawLine || OnlyLit(f.indices, 100, 0, 319);
  EXPECT_TRUE(sawLine);
  const FrameRecorder::Frame& last = recorder.frames.back();
  EXPECT_TRUE(OnlyLit(last.indices, 100, 160, 160));
  EXPECT_EQ(last.entry15, (platform::Rgb6{0, 0, 0}));

  // DAC entry 15 alone: grey, white, then 62 down to 0.
  std::vector<std::vector<int>> writes;
  for (const platform::PortAccess& a : machine().portLog()) {
    if (!a.write) continue;
    // A write to 0x3C8 selects the DAC entry and opens a group, and the components written to
    // 0x3C9 join the last group, so an index write must come first. White in entry 15 becomes {15,
    // 63, 63, 63}.
    if (a.port == 0x3C8) writes.push_back({a.value});
    if (a.port == 0x3C9) writes.back().push_back(a.value);
  }
  std::vector<std::vector<int>> expected = {{15, 50, 50, 50}, {15, 63, 63, 63}};
  for (int k = 62; k >= 0; --k) expected.push_back({15, k, k, k});
  EXPECT_EQ(writes, expected);

  EXPECT_EQ(Tones(Heard()),
            (std::vector<std::uint32_t>{Divisor(13000), Divisor(15000), Divisor(17000), 0}));
}

}  // namespace
}  // namespace rotorflug::testing
