/*
 * Drives UpdateFlight one frame at a time and checks steering, position, firing and the climb of
 * the shots for the different input devices. Start selects the device in the global ControlChoice
 * and initialises the level; the helpers then queue input on the emulated machine for the next
 * update to read. Start has to come first, because Button picks its event by the chosen device.
 * State carries over between updates in f and in the globals shotSound and scrollStep.
 */
#include "core/flight.h"

#include <gtest/gtest.h>

#include "core/game_state.h"
#include "core/level_loop.h"
#include "core_fixture.h"
#include "devices/joystick.h"

namespace rotorflug::testing {
namespace {

using platform::InputEvent;

// With kMouseHard the pointer sets a sideways speed, as a stick does. With kMouseEasy it sets the
// position itself.
enum class Device { kNone, kJoystick, kMouseHard, kMouseEasy };

class FlightTest : public CoreTest {
 protected:
  // A level started with the given device, as the level loop starts it.
  void Start(Device d) {
    ControlChoiceRecord& c = GameState.ControlChoice;
    c.useJoystick = d == Device::kJoystick;
    c.useMouse = d == Device::kMouseHard || d == Device::kMouseEasy;
    c.mouseEasy = d == Device::kMouseEasy;
    // A stick calibrated so that its end stops read as full deflection.
    JoystickCalibration = {150, 500, 850};
    WriteLevel(1, LevelBytes(11));
    InitLevel(f);
  }

  void MouseBy(int dx) { machine().QueueInput(InputEvent::MouseMove(machine().Now(), dx, 0)); }
  void Stick(double axis) { machine().QueueInput(InputEvent::JoyAxis(machine().Now(), axis)); }
  void Button(bool down) {
    if (GameState.ControlChoice.useJoystick) {
      machine().QueueInput(InputEvent::JoyButton(machine().Now(), 1, down));
    } else {
      machine().QueueInput(InputEvent::MouseButton(machine().Now(), 0, down));
    }
  }
  // A slot is in flight while y is below 185. Free slots hold larger values, including the one a
  // shot gets by wrapping past 0.
  int ShotsInFlight() const {
    int n = 0;
    for (const Shot& s : f.shots) n += s.y < 185;
    return n;
  }
  // The timer divides 1193180 Hz by a whole number, so divisors are compared and not frequencies.
  // For 200 Hz the integer division gives 5965.
  bool Sounding(std::uint16_t hz) {
    const platform::ToneState& t = machine().speaker().current();
    return t.sounding() && t.divisor == 1193180u / hz;
  }

  FlightState f;
};

// Outside "leicht" one update adds (steer - 35) * step tenths to the starting 1600, so steer 0
// with step 2 gives 1600 - 70 = 1530. In "leicht" steer is the position in pixels, kept between 5
// and 315, and the step plays no part.
struct SteerCase {
  const char* name;
  Device device;
  int mouseDx;   // moved after the level start
  double stick;  // joystick deflection
  std::uint8_t step;
  std::int16_t steer, xTenths;
};

class SteeringTest : public FlightTest, public ::testing::WithParamInterface<SteerCase> {};

TEST_P(SteeringTest, OneUpdateMovesAsTheDeviceSays) {
  const SteerCase& c = GetParam();
  Start(c.device);
  if (c.mouseDx != 0) MouseBy(c.mouseDx);
  if (c.device == Device::kJoystick) Stick(c.stick);
  scrollStep = c.step;
  UpdateFlight(f);
  EXPECT_EQ(f.steer, c.steer) << c.name;
  EXPECT_EQ(f.xTenths, c.xTenths) << c.name;
  EXPECT_EQ(f.xPixels, c.xTenths / 10) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Devices, SteeringTest,
    ::testing::Values(SteerCase{"no device stands still", Device::kNone, 0, 0, 1, 35, 1600},
                      SteerCase{"schwer at rest", Device::kMouseHard, 0, 0, 1, 35, 1600},
                      SteerCase{"schwer full left", Device::kMouseHard, -100, 0, 1, 0, 1565},
                      SteerCase{"schwer full left, step 2", Device::kMouseHard, -100, 0, 2, 0,
                                1530},
                      SteerCase{"schwer full right", Device::kMouseHard, 100, 0, 1, 69, 1634},
                      SteerCase{"leicht at 315", Device::kMouseEasy, 400, 0, 1, 315, 3150},
                      SteerCase{"leicht at 5", Device::kMouseEasy, -400, 0, 2, 5, 50},
                      SteerCase{"leicht at 200", Device::kMouseEasy, 40, 0, 2, 200, 2000},
                      SteerCase{"stick centred", Device::kJoystick, 0, 0, 1, 35, 1600},
                      SteerCase{"stick full right", Device::kJoystick, 0, 1, 1, 70, 1635},
                      SteerCase{"stick full left, step 2", Device::kJoystick, 0, -1, 2, 0, 1530}));

// At 35 tenths an update the 1550 tenths to the left limit take 45 updates; at 34 the 3100 tenths
// to the right limit take 92. The updates left over show that the position then stays put.
TEST_F(FlightTest, TheHelicopterStopsAtTheLimits) {
  Start(Device::kMouseHard);
  MouseBy(-100);
  for (int i = 0; i < 60; ++i) UpdateFlight(f);
  EXPECT_EQ(f.xTenths, 50);
  EXPECT_EQ(f.xPixels, 5);
  MouseBy(200);
  for (int i = 0; i < 100; ++i) UpdateFlight(f);
  EXPECT_EQ(f.xTenths, 3150);
  EXPECT_EQ(f.xPixels, 315);
}

// The shot climbs 2 pixels an update, so five more take it from 182 to 172. triggerHeld keeps a
// button that stays down from firing again.
TEST_F(FlightTest, HoldingTheButtonFiresOnce) {
  Start(Device::kJoystick);
  Button(true);
  UpdateFlight(f);
  EXPECT_TRUE(shotSound);
  EXPECT_TRUE(Sounding(200));
  EXPECT_TRUE(f.triggerHeld);
  EXPECT_EQ(f.shots[0].y, 182);  // it moves in the frame it is fired
  EXPECT_EQ(f.shots[0].x, 160);
  for (int i = 0; i < 5; ++i) UpdateFlight(f);
  EXPECT_FALSE(shotSound);
  EXPECT_FALSE(machine().speaker().current().sounding());
  EXPECT_EQ(ShotsInFlight(), 1);
  EXPECT_EQ(f.shots[0].y, 172);
}

TEST_F(FlightTest, PressesInConsecutiveFramesFillTheLowestFreeSlots) {
  Start(Device::kMouseEasy);
  f.shots[0].y = 100;  // slot 1 in flight
  Button(true);
  UpdateFlight(f);
  Button(false);
  // The release needs an update of its own, since a new press counts only once triggerHeld is
  // clear.
  UpdateFlight(f);
  EXPECT_FALSE(f.triggerHeld);
  MouseBy(-200);  // to column 5
  Button(true);
  UpdateFlight(f);
  EXPECT_EQ(f.shots[1].y, 178);
  EXPECT_EQ(f.shots[1].x, 160);
  EXPECT_EQ(f.shots[2].y, 182);
  EXPECT_EQ(f.shots[2].x, 5);  // a shot fired at the left limit flies in column 5
  EXPECT_EQ(ShotsInFlight(), 3);
}

TEST_F(FlightTest, WithEverySlotInFlightThePressOnlySounds) {
  Start(Device::kMouseHard);
  for (Shot& s : f.shots) s = {77, 150};
  Button(true);
  UpdateFlight(f);
  EXPECT_TRUE(shotSound);
  EXPECT_TRUE(f.triggerHeld);
  // No slot is taken over by the press: each shot moves its usual 2 pixels and keeps its x.
  for (const Shot& s : f.shots) {
    EXPECT_EQ(s.y, 148);
    EXPECT_EQ(s.x, 77);
  }
  UpdateFlight(f);  // still held: no second tone
  EXPECT_FALSE(shotSound);
}

TEST_F(FlightTest, WithoutADeviceNothingIsReadOrFired) {
  Start(Device::kNone);
  machine().QueueInput(InputEvent::MouseButton(machine().Now(), 0, true));
  machine().QueueInput(InputEvent::JoyButton(machine().Now(), 1, true));
  MouseBy(-50);
  Stick(1);
  for (int i = 0; i < 3; ++i) UpdateFlight(f);
  EXPECT_EQ(f.steer, 35);
  EXPECT_EQ(f.xPixels, 160);
  EXPECT_EQ(ShotsInFlight(), 0);
}

// y is an unsigned 16-bit value, so 0 - 2 becomes 65534, which reads as free. A shot at exactly 0
// is still in flight.
TEST_F(FlightTest, AShotPastTheTopWrapsAndFreesItsSlot) {
  Start(Device::kNone);
  f.shots[4] = {60, 0};
  f.shots[5] = {60, 2};
  UpdateFlight(f);
  EXPECT_EQ(f.shots[4].y, 65534);
  EXPECT_EQ(f.shots[5].y, 0);
}

// The crash leaves steer at 0, so the second update takes another 35 tenths off 1565 although the
// mouse has moved.
TEST_F(FlightTest, TheWreckDriftsAtItsLastSpeedAndCannotFire) {
  Start(Device::kMouseHard);
  MouseBy(-100);  // full left: -3.5 pixels a frame
  UpdateFlight(f);
  f.crashed = true;
  MouseBy(200);  // not read any more
  Button(true);
  UpdateFlight(f);
  EXPECT_EQ(f.steer, 0);
  EXPECT_EQ(f.xTenths, 1530);
  EXPECT_EQ(ShotsInFlight(), 0);
  EXPECT_FALSE(shotSound);
  // Set by hand so that the release has something to clear, whatever the press before it did.
  f.triggerHeld = true;
  Button(false);
  UpdateFlight(f);
  EXPECT_FALSE(f.triggerHeld);  // the release still counts
}

// In "leicht" there is no sideways speed to keep, so the wreck holds its last position, 160 + 100
// = 260.
TEST_F(FlightTest, AFollowingWreckStaysWhereItIs) {
  Start(Device::kMouseEasy);
  MouseBy(100);
  UpdateFlight(f);
  ASSERT_EQ(f.xPixels, 260);
  f.crashed = true;
  MouseBy(-200);
  UpdateFlight(f);
  EXPECT_EQ(f.xPixels, 260);
}

TEST_F(FlightTest, TheFlyOutGoesStraightUpAndStillFires) {
  // f is used again for each device. The count of one shot below relies on Start clearing the
  // shots of the round before.
  for (Device d : {Device::kMouseEasy, Device::kMouseHard, Device::kJoystick}) {
    Start(d);
    MouseBy(-100);
    Stick(-1);
    UpdateFlight(f);
    const std::int16_t x = f.xTenths;
    f.levelComplete = true;
    Button(true);
    UpdateFlight(f);
    // In "leicht" steer otherwise holds the position, so this 35 must not pull the helicopter to
    // column 35.
    EXPECT_EQ(f.steer, 35);
    EXPECT_EQ(f.xTenths, x);
    EXPECT_EQ(ShotsInFlight(), 1);
    // Releases the button and has the release read, so that the next device does not start with a
    // held trigger.
    Button(false);
    UpdateFlight(f);
  }
}

}  // namespace
}  // namespace rotorflug::testing
