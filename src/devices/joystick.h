// Joystick A on the game port: buttons, the raw X count, and the calibration
// that turns the count into a position from -1 to 1.
#pragma once

#include <cstdint>

#include "runtime/conversions.h"

struct JoystickCalibrationValues {
  std::uint16_t minimum = 0;
  std::uint16_t centre = 0;
  std::uint16_t maximum = 0;
};

extern JoystickCalibrationValues JoystickCalibration;

bool JoyButton1();
bool JoyAnyButton();
std::uint16_t JoyReadX();
bool JoyCalibrate();
Real JoyAxisX();
// The stick position, from -1 to 1, of a raw count with the calibration held.
Real JoyAxisForCount(std::uint16_t count);

void ResetJoystickState();
