#include "flight.h"

#include "devices/joystick.h"
#include "devices/keyboard_clock_speaker.h"
#include "devices/mouse.h"
#include "game_state.h"
#include "runtime/conversions.h"

namespace {

constexpr Real kJoystickScale = kFullDeflection;
constexpr std::uint16_t kFireTone = 200;

bool FireButtonDown(const ControlChoiceRecord& c) {
  return (c.useMouse && MouseLeftButton()) || (c.useJoystick && JoyButton1());
}

}  // namespace

void UpdateFlight(FlightState& f) {
  const ControlChoiceRecord& c = GameState.ControlChoice;
  ToneOff();
  shotSound = false;

  // A wreck reads no input; it keeps the last sample's speed.
  if (!f.crashed) {
    if (c.useMouse) {
      std::int16_t x = 0, y = 0;
      bool left = false, right = false;
      MouseState(x, y, left, right);
      f.steer = x;
    }
    if (c.useJoystick) {
      f.steer = SteerForAxis(JoyAxisX());
    }
  }
  if (f.levelComplete) f.steer = kNeutralSteer;  // the fly-out goes straight up

  // The sideways speed scales with the scroll step, in step with the landscape.
  std::int32_t tenths = f.xTenths + scrollStep * (f.steer - kNeutralSteer);
  if (c.useMouse && c.mouseEasy && !f.levelComplete) tenths = f.steer * 10;
  if (tenths < kMinTenths) tenths = kMinTenths;
  if (tenths > kMaxTenths) tenths = kMaxTenths;
  f.xTenths = static_cast<std::int16_t>(tenths);
  f.xPixels = static_cast<std::int16_t>(f.xTenths / 10);

  // One shot per press, into the first free slot.
  if (FireButtonDown(c) && !f.triggerHeld && !f.crashed) {
    ToneOn(kFireTone);
    shotSound = true;
    f.triggerHeld = true;
    for (Shot& s : f.shots) {
      if (s.y > kShotStart) {
        s.y = kShotStart;
        s.x = static_cast<std::uint16_t>(f.xPixels);
        break;
      }
    }
  }
  if (c.useMouse && !MouseLeftButton()) f.triggerHeld = false;
  if (c.useJoystick && !JoyButton1()) f.triggerHeld = false;

  // Past row 0 the row wraps round to 65534, which frees the slot.
  for (Shot& s : f.shots) {
    if (s.y < kShotFree) s.y = static_cast<std::uint16_t>(s.y - kShotRise);
  }
}

std::int16_t SteerForAxis(Real axis) {
  return static_cast<std::int16_t>(TruncToInt(kJoystickScale * axis + kJoystickScale));
}
