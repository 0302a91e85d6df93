// The mouse through the INT 33h driver, with each kind of driver installed.
#include <cstdint>
#include <vector>

#include "devices/mouse.h"
#include "support/pc_fixture.h"

namespace {

using platform::MouseDriverKind;

class MouseTest : public rotorflug::testing::PcTest {
 protected:
  // Driver calls made by `body`: each one costs the machine the same fixed time,
  // and nothing else these operations do costs any.
  template <typename F>
  std::int64_t DriverCalls(F&& body) {
    platform::Nanos before = machine().Now();
    body();
    return (machine().Now() - before) / platform::kDriverCallCost;
  }
};

TEST_F(MouseTest, DetectionWithEachKindOfDriver) {
  struct Case {
    MouseDriverKind kind;
    bool detected;
    std::int64_t calls;  // 21h; or 21h, 00h and 02h; or none at all
    int pointerHidden;   // hide count after detection
  };
  const std::vector<Case> cases = {
      {MouseDriverKind::kComplete, true, 1, 1},
      {MouseDriverKind::kWithoutSoftReset, true, 3, 2},
      {MouseDriverKind::kAbsent, false, 3, 1},
      {MouseDriverKind::kNoVector, false, 0, 1},
  };
  for (const Case& c : cases) {
    platform::MachineConfig config;
    config.mouse = c.kind;
    Reboot(config);
    bool detected = false;
    EXPECT_EQ(DriverCalls([&] { detected = MouseDetect(); }), c.calls) << static_cast<int>(c.kind);
    EXPECT_EQ(detected, c.detected) << static_cast<int>(c.kind);
    EXPECT_EQ(machine().mouse().hideCount(), c.pointerHidden) << static_cast<int>(c.kind);
  }
}

TEST_F(MouseTest, ResetAnswersWhetherAMouseIsThere) {
  platform::MachineConfig config;
  config.mouse = MouseDriverKind::kWithoutSoftReset;
  Reboot(config);
  ASSERT_TRUE(MouseDetect());
  bool present = false;
  EXPECT_EQ(DriverCalls([&] { present = MouseReset(); }), 1);
  EXPECT_TRUE(present);
  config.mouse = MouseDriverKind::kAbsent;
  Reboot(config);
  EXPECT_FALSE(MouseReset());
}

TEST_F(MouseTest, RangeClampsThePosition) {
  MouseSetRange(0, 0, 100, 0);
  MouseSetRatio(15, 15);
  MouseSetPosition(0, 0);
  std::int16_t x = -1, y = -1;
  bool left = true, right = true;
  struct Step {
    std::int32_t mickeysX, mickeysY;
    std::int16_t x;
  };
  // 15 mickeys make 8 positions; the ends hold, the vertical position stays 0.
  for (Step s : {Step{15, 40, 8}, Step{30, -90, 24}, Step{1500, 0, 100}, Step{-15, 5, 92},
                 Step{-5000, 0, 0}}) {
    machine().mouse().Move(s.mickeysX, s.mickeysY);
    MouseState(x, y, left, right);
    EXPECT_EQ(x, s.x);
    EXPECT_EQ(y, 0);
  }
  EXPECT_FALSE(left);
  EXPECT_FALSE(right);
}

TEST_F(MouseTest, PositionSetIsReadBackWithNegativeCoordinates) {
  MouseSetRange(-50, -20, 50, 20);
  std::int16_t x = 0, y = 0;
  bool left = false, right = false;
  MouseSetPosition(-30, -10);
  MouseState(x, y, left, right);
  EXPECT_EQ(x, -30);
  EXPECT_EQ(y, -10);
  MouseSetPosition(400, -400);  // outside: held at the limits
  MouseState(x, y, left, right);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, -20);
}

TEST_F(MouseTest, ButtonsAreCurrentStates) {
  struct Case {
    bool left, right;
  };
  for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    machine().mouse().SetButton(0, c.left);
    machine().mouse().SetButton(1, c.right);
    std::int16_t x = 0, y = 0;
    bool left = !c.left, right = !c.right;
    MouseState(x, y, left, right);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(right, c.right);
    EXPECT_EQ(MouseLeftButton(), c.left);
  }
}

}  // namespace
