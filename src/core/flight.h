// Steering, firing and the shots' climb.
#pragma once

#include <cstdint>

#include "level_loop.h"
#include "runtime/conversions.h"

void UpdateFlight(FlightState& f);

// The steering value of a stick position from -1 (left) to 1 (right).
std::int16_t SteerForAxis(Real axis);
