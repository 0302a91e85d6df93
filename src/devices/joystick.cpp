#include "joystick.h"

#include "platform/pc.h"

JoystickCalibrationValues JoystickCalibration;

namespace {

constexpr std::uint16_t kGamePort = 0x201;
constexpr std::uint8_t kAxisX = 0x01;
constexpr std::uint8_t kButton1 = 0x10;
constexpr std::uint8_t kButton2 = 0x20;
// A stick that never answers would hold interrupts off for 2^32 passes; after
// 65536 passes the reading is given up, and its low 16 bits read as 0.
constexpr std::uint32_t kMaxPasses = 65536;

void WaitForButtonsReleased() {
  while (JoyAnyButton()) {
  }
}

}  // namespace

bool JoyButton1() {
  return (pc::InByte(kGamePort) & kButton1) == 0;
}

bool JoyAnyButton() {
  return (pc::InByte(kGamePort) & (kButton1 | kButton2)) != (kButton1 | kButton2);
}

std::uint16_t JoyReadX() {
  pc::DisableInterrupts();  // no interrupt handler may stretch the measured time
  pc::OutByte(kGamePort, 0);
  // Read until the one-shot has run out, counting the passes.
  const std::uint32_t passes = pc::ReadsWhileSet(kGamePort, kAxisX, kMaxPasses);
  pc::EnableInterrupts();
  return static_cast<std::uint16_t>(passes);
}

bool JoyCalibrate() {
  JoystickCalibrationValues& c = JoystickCalibration;
  WaitForButtonsReleased();  // the press that chose the joystick is not the centre
  bool badSample = false;
  c.minimum = JoyReadX();
  if (c.minimum == 0) badSample = true;
  c.maximum = JoyReadX();
  if (c.maximum == 0) badSample = true;
  do {
    std::uint16_t s = JoyReadX();
    if (s == 0) badSample = true;
    if (s < c.minimum) c.minimum = s;
    if (s > c.maximum) c.maximum = s;
  } while (!JoyAnyButton());
  c.centre = JoyReadX();
  if (c.centre == 0) badSample = true;
  WaitForButtonsReleased();

  if (!(c.minimum < c.centre && c.centre < c.maximum) || badSample) return false;
  // Full deflection is reached a fifth of each half-range before the end stop.
  std::uint16_t left = static_cast<std::uint16_t>(c.centre - c.minimum);
  std::uint16_t right = static_cast<std::uint16_t>(c.maximum - c.centre);
  c.minimum = static_cast<std::uint16_t>(c.minimum + TruncToInt(static_cast<Real>(left) / 5));
  c.maximum = static_cast<std::uint16_t>(c.maximum - TruncToInt(static_cast<Real>(right) / 5));
  return true;
}

Real JoyAxisX() {
  return JoyAxisForCount(JoyReadX());
}

Real JoyAxisForCount(std::uint16_t count) {
  const JoystickCalibrationValues& c = JoystickCalibration;
  std::uint16_t s = count;
  if (s < c.minimum) s = c.minimum;
  if (s > c.maximum) s = c.maximum;
  if (s < c.centre) {
    Real half = static_cast<std::uint16_t>(c.centre - c.minimum);
    return static_cast<std::uint16_t>(s - c.minimum) / half - 1.0L;
  }
  Real half = static_cast<std::uint16_t>(c.maximum - c.centre);
  if (half == 0) return 0;  // no right half (not calibrated): the centre
  return static_cast<std::uint16_t>(s - c.centre) / half;
}

void ResetJoystickState() {
  JoystickCalibration = {};
}
