// Joystick A on the game port: buttons, raw X counts and the calibration.
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "devices/joystick.h"
#include "platform/host.h"
#include "support/pc_fixture.h"

namespace {

using platform::GamePort;
using platform::InputEvent;
using platform::kMillisecond;
using platform::Nanos;

// A reading counts the passes of the one-shot plus the pass that sees it run
// out, so the stick position for a raw count c makes the one-shot last c - 1.
double AxisForCount(int count) {
  double span = GamePort::kPassesRight - GamePort::kPassesLeft;
  return (count - 1 - GamePort::kPassesLeft) / span * 2.0 - 1.0;
}

class JoystickTest : public rotorflug::testing::PcTest {
 protected:
  void SetUp() override {
    PcTest::SetUp();
    ResetJoystickState();
  }

  void SetCount(int count) { machine().gamePort().SetAxis(AxisForCount(count)); }

  // The player sweeps the stick through `sweep` (one position every 5 ms,
  // starting at the first), brings it to `centre` and presses and releases fire.
  void PlaySweep(const std::vector<int>& sweep, int centre) {
    SetCount(sweep.front());
    Nanos t = 0;
    for (int count : sweep) {
      t += 5 * kMillisecond;
      machine().QueueInput(InputEvent::JoyAxis(t, AxisForCount(count)));
    }
    t += 5 * kMillisecond;
    machine().QueueInput(InputEvent::JoyAxis(t, AxisForCount(centre)));
    t += 5 * kMillisecond;
    machine().QueueInput(InputEvent::JoyButton(t, 1, true));
    t += 5 * kMillisecond;
    machine().QueueInput(InputEvent::JoyButton(t, 1, false));
  }

  void ExpectCalibration(std::uint16_t minimum, std::uint16_t centre, std::uint16_t maximum) {
    EXPECT_EQ(JoystickCalibration.minimum, minimum);
    EXPECT_EQ(JoystickCalibration.centre, centre);
    EXPECT_EQ(JoystickCalibration.maximum, maximum);
  }
};

TEST_F(JoystickTest, ButtonsReadLowWhilePressed) {
  struct Case {
    bool button1, button2, joyButton1, anyButton;
  };
  const std::vector<Case> cases = {
      {false, false, false, false},
      {true, false, true, true},
      {false, true, false, true},
      {true, true, true, true},
  };
  for (Case c : cases) {
    machine().gamePort().SetButton(1, c.button1);
    machine().gamePort().SetButton(2, c.button2);
    EXPECT_EQ(JoyButton1(), c.joyButton1);
    EXPECT_EQ(JoyAnyButton(), c.anyButton);
  }
}

TEST_F(JoystickTest, RawCountGrowsToTheRight) {
  for (int count : {101, 140, 300, 500, 901}) {
    SetCount(count);
    EXPECT_EQ(JoyReadX(), count);
    EXPECT_TRUE(machine().InterruptsEnabled());
  }
  EXPECT_EQ(GamePort::PassesFor(AxisForCount(300)), 299);
}

TEST_F(JoystickTest, AStickThatNeverAnswersReadsZeroAfter65536Passes) {
  platform::MachineConfig unplugged;
  unplugged.joystick = false;
  Reboot(unplugged);
  machine().RecordPorts(true);
  EXPECT_EQ(JoyReadX(), 0);
  EXPECT_TRUE(machine().InterruptsEnabled());
  std::size_t reads = 0;
  for (const platform::PortAccess& a : machine().portLog()) {
    if (a.port == 0x201 && !a.write) ++reads;
  }
  EXPECT_EQ(reads, 65536u);
  // Unplugged in play: the reading 0 is held at the left end.
  JoystickCalibration = {140, 300, 460};
  EXPECT_EQ(JoyAxisX(), -1.0L);
}

TEST_F(JoystickTest, CalibrationMovesTheEndsInwardByAFifth) {
  struct Case {
    std::vector<int> sweep;
    int centre;
    std::uint16_t minimum, maximum;
  };
  const std::vector<Case> cases = {
      {{101, 500}, 300, 140, 460},  // margins 199 / 5 = 39 and 40
      {{101, 700}, 300, 140, 620},  // the halves differ
      {{296, 500}, 300, 296, 460},  // 4 / 5 is 0
      {{400, 101, 700, 450}, 300, 140, 620},
  };
  for (const Case& c : cases) {
    Reboot({});
    PlaySweep(c.sweep, c.centre);
    EXPECT_TRUE(JoyCalibrate());
    ExpectCalibration(c.minimum, static_cast<std::uint16_t>(c.centre), c.maximum);
    EXPECT_FALSE(JoyAnyButton());  // returns only once fire is let go
  }
}

TEST_F(JoystickTest, AxisScalesEachHalfOnItsOwn) {
  struct Case {
    JoystickCalibrationValues calibration;
    int count;
    Real position;
  };
  const JoystickCalibrationValues even = {140, 300, 460};
  const JoystickCalibrationValues uneven = {140, 300, 620};
  const std::vector<Case> cases = {
      {even, 101, -1.0L},     {even, 140, -1.0L},  {even, 220, -0.5L}, {even, 300, 0.0L},
      {even, 380, 0.5L},      {even, 460, 1.0L},   {even, 901, 1.0L},  {uneven, 200, -0.625L},
      {uneven, 400, 0.3125L}, {uneven, 620, 1.0L},
  };
  for (const Case& c : cases) {
    JoystickCalibration = c.calibration;
    SetCount(c.count);
    EXPECT_EQ(JoyAxisX(), c.position) << c.count;
  }
}

TEST_F(JoystickTest, CalibrationFailsWithoutASweep) {
  struct Case {
    std::vector<int> sweep;
    int centre;
    std::uint16_t minimum, maximum;  // left as sampled
  };
  const std::vector<Case> cases = {
      {{300}, 300, 300, 300},       // fire pressed without moving the stick
      {{300, 600}, 300, 300, 600},  // never left of the centre
      {{120, 300}, 300, 120, 300},  // never right of it
  };
  for (const Case& c : cases) {
    Reboot({});
    PlaySweep(c.sweep, c.centre);
    EXPECT_FALSE(JoyCalibrate());
    ExpectCalibration(c.minimum, static_cast<std::uint16_t>(c.centre), c.maximum);
  }
}

TEST_F(JoystickTest, TheButtonThatChoseTheJoystickIsNotTheCentre) {
  // Button 2 is still held, stick far left, when the calibration starts; it is
  // let go at 10 ms, after the stick has moved on. Sampling while it was held
  // would take the far left as the minimum and the press as the centre.
  machine().gamePort().SetButton(2, true);
  SetCount(101);
  const std::vector<std::pair<Nanos, int>> moves = {{5, 250}, {15, 200}, {20, 400}, {25, 300}};
  for (auto [ms, count] : moves) {
    machine().QueueInput(InputEvent::JoyAxis(ms * kMillisecond, AxisForCount(count)));
  }
  machine().QueueInput(InputEvent::JoyButton(10 * kMillisecond, 2, false));
  machine().QueueInput(InputEvent::JoyButton(30 * kMillisecond, 1, true));
  machine().QueueInput(InputEvent::JoyButton(35 * kMillisecond, 1, false));
  EXPECT_TRUE(JoyCalibrate());
  ExpectCalibration(220, 300, 380);
}

// Unplugs the stick before the calibration and plugs it back in at `replugAt`
// with the stick to the right, as a player fumbling with the cable might.
class CableHost : public platform::Host {
 public:
  explicit CableHost(Nanos replugAt) : replugAt_(replugAt) {}
  void OnRetrace(platform::Machine& m, Nanos time) override {
    if (!pluggedIn_ && time >= replugAt_) {
      m.gamePort() = GamePort(true);
      m.gamePort().SetAxis(AxisForCount(700));
      pluggedIn_ = true;
    }
  }
  Nanos Idle(platform::Machine&, Nanos until) override { return until; }
  void OnVideoModeChange(platform::Machine&, bool) override {}
  void OnConsoleOutput(std::string_view) override {}
  void OnTrace(std::string_view) override {}

 private:
  Nanos replugAt_;
  bool pluggedIn_ = false;
};

TEST_F(JoystickTest, AZeroSampleMakesTheCalibrationFail) {
  // Without the stick the first samples read 0; after it is back the sweep
  // and the centre are fine, but a zero sample was seen.
  CableHost cable(150 * kMillisecond);
  machine().SetHost(&cable);
  machine().gamePort() = GamePort(false);
  machine().QueueInput(InputEvent::JoyAxis(300 * kMillisecond, AxisForCount(300)));
  machine().QueueInput(InputEvent::JoyButton(320 * kMillisecond, 1, true));
  machine().QueueInput(InputEvent::JoyButton(340 * kMillisecond, 1, false));
  bool valid = JoyCalibrate();
  machine().SetHost(nullptr);
  EXPECT_FALSE(valid);
  EXPECT_EQ(JoystickCalibration.minimum, 0);
  EXPECT_EQ(JoystickCalibration.centre, 300);
  EXPECT_GE(JoystickCalibration.maximum, 700);  // it would have passed but for the zero
}

}  // namespace
