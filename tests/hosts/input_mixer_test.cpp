// The player's devices as the PC's joystick, mouse and keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <vector>

#include "hosts/common/input_mixer.h"

namespace {

using platform::InputEvent;
using platform::InputKind;

struct Mixed {
  std::vector<InputEvent> events;
  hosts::InputMixer mixer;
  explicit Mixed(bool joystick = true)
      : mixer(joystick, [this](const InputEvent& e) { events.push_back(e); }) {}
  std::vector<double> Axis() const {
    std::vector<double> x;
    for (const InputEvent& e : events) {
      if (e.kind == InputKind::kJoyAxis) x.push_back(e.axis);
    }
    return x;
  }
};

TEST(InputMixerTest, KeysAreTheStickOnlyWithoutAGamepadAndWinOverItsDpadAndStick) {
  Mixed m;
  EXPECT_TRUE(m.mixer.StickKey(1, true, 1));
  EXPECT_TRUE(m.mixer.StickKey(1, false, 2));
  EXPECT_TRUE(m.mixer.StickButtonKey(1, true, 3));
  m.mixer.SetPadConnected(true, 4);  // the pad takes over: the key's button lets go
  EXPECT_FALSE(m.mixer.StickKey(-1, true, 5));
  m.mixer.PadAxis(1.0, 6);
  m.mixer.PadDirection(-1, true, 7);    // the d-pad wins over the stick
  m.mixer.PadDirection(-1, false, 8);   // back to the stick
  m.mixer.PadAxis(0.1, 9);              // inside the dead zone: the centre
  m.mixer.PadAxis(0.12 + 0.88 / 4, 9);  // past it: a quarter of the way
  m.mixer.PadAxis(-0.1, 9);
  m.mixer.SetPadConnected(false, 10);  // the held Left key is the stick again
  std::vector<double> axis = m.Axis();
  std::vector<double> want = {1.0, 0.0, 1.0, -1.0, 1.0, 0.0, 0.25, 0.0, -1.0};
  ASSERT_EQ(axis.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(axis[i], want[i], 1e-9) << i;
  std::vector<bool> button;
  for (const InputEvent& e : m.events) {
    if (e.kind == InputKind::kJoyButton) button.push_back(e.down);
  }
  // Held through the pad's time, the key's button is down again after it.
  EXPECT_EQ(button, (std::vector<bool>{true, false, true}));
  m.mixer.ReleaseKeys(11);
  EXPECT_EQ(m.Axis().back(), 0.0);
  EXPECT_EQ(m.events.back().time, 11);
}

TEST(InputMixerTest, WithNothingOnTheGamePortTheStickKeysAreKeys) {
  Mixed m(false);
  EXPECT_FALSE(m.mixer.StickKey(1, true, 1));
  EXPECT_FALSE(m.mixer.StickButtonKey(2, true, 1));
  EXPECT_TRUE(m.events.empty());
}

TEST(InputMixerTest, MouseMotionBecomesMickeysKeepingWhatIsLeftOfOne) {
  // Over a picture 1280 pixels wide a pixel is half a mickey.
  Mixed m;
  for (int i = 0; i < 4; ++i) m.mixer.MouseMotion(1, -1, 1280, i);
  ASSERT_EQ(m.events.size(), 2u);
  EXPECT_EQ(m.events[0].time, 1);
  EXPECT_EQ(m.events[1].time, 3);
  EXPECT_EQ(m.events[0].dx + m.events[1].dx, 2);
  EXPECT_EQ(m.events[0].dy + m.events[1].dy, -2);
  m.mixer.MouseMotion(1, 0, 1280, 4);
  m.mixer.ForgetMouseRemainder();  // the mouse was let go and taken again
  m.mixer.MouseMotion(1, 0, 1280, 5);
  EXPECT_EQ(m.events.size(), 2u);
}

// Motions no mouse makes move by nothing (not a number, infinite) or by a
// bounded amount in their own direction (beyond any screen), never wrap around.
TEST(InputMixerTest, MotionsNoMouseMakesStayBounded) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double dx, width;
    int sign;  // of the move delivered, 0 for none
  } cases[] = {{nan, 1280, 0},     {inf, 1280, 0}, {-inf, 1280, 0}, {1e300, 1280, 1},
               {-1e300, 1280, -1}, {5, nan, 1},    {1e12, 0.5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dx);
    Mixed m;
    m.mixer.MouseMotion(c.dx, 0, c.width, 1);
    long long total = 0;
    for (const InputEvent& e : m.events) {
      ASSERT_EQ(e.kind, InputKind::kMouseMove);
      EXPECT_EQ(e.dy, 0);
      total += e.dx;
    }
    EXPECT_EQ((total > 0) - (total < 0), c.sign) << total;
    EXPECT_LE(std::llabs(total), 1LL << 24);
  }
}

TEST(InputMixerTest, NamesAndTextBecomePcKeysAndTheRestIsLeftOut) {
  Mixed m;
  EXPECT_TRUE(m.mixer.Key("Esc", 1));
  EXPECT_FALSE(m.mixer.Key("Hyper", 1));
  m.mixer.Text("a\xC3\xA4\xE2\x82\xAC\xC3", 2);  // a, ä, a euro sign, a broken sequence
  ASSERT_EQ(m.events.size(), 3u);
  EXPECT_EQ(m.events[0].character, 0x1B);
  EXPECT_EQ(m.events[1].character, 'a');
  EXPECT_EQ(m.events[2].character, 0x84);  // ä in code page 437
}

}  // namespace
