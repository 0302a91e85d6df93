// The helicopter's three probe points, shots against tiles, and the points.
#pragma once

#include <cstdint>

#include "level_loop.h"
#include "level_map.h"

// The helicopter meets the map at its nose, on the picture's top row
// (screen row 184), and at both sides, on its second-lowest row (191), half
// the picture's width out: 4 pixels for the level picture, 3 for a tilted one.
constexpr std::int32_t kLevelHalfWidth = 4;
constexpr std::int32_t kTiltedHalfWidth = 3;

// The map row under the nose at scroll position `s`.
constexpr std::int32_t NoseRow(std::int32_t s) {
  return (s + 14) / kCellSize + 1;
}
// The map row under the sides at scroll position `s`.
constexpr std::int32_t SideRow(std::int32_t s) {
  return (s + 7) / kCellSize + 1;
}
// The map column of screen column `x`.
constexpr std::int32_t CellColumn(std::int32_t x) {
  return x / kCellSize + 1;
}
// The map row a shot at screen row `y` tests at scroll position `s`: two
// rows above its tip.
constexpr std::int32_t ShotRow(std::int32_t y, std::int32_t s) {
  return (200 - y + s) / kCellSize + 1;
}

bool CheckCollisions(FlightState& f);
