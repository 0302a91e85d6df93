// The helicopter's three probe points, shots against tiles, and the points.
#pragma once

#include "level_loop.h"

bool CheckCollisions(FlightState& f);
