// Steering, firing and the shots' climb.
#pragma once

#include "level_loop.h"

void UpdateFlight(FlightState& f);
