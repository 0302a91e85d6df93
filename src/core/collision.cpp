#include "collision.h"

#include "game_state.h"
#include "level_map.h"
#include "playfield.h"

namespace {

constexpr std::int32_t kPointsPerHit = 4;
constexpr std::int32_t kDistancePerPoint = 100;

// Nothing lies outside the 200 rows and 16 columns of the map.
std::uint8_t CellAt(std::int32_t row, std::int32_t column) {
  if (row < 1 || row > kMapRows || column < 1 || column > kMapColumns) return kEmpty;
  return LevelMap.Cell(row, column);
}

}  // namespace

bool CheckCollisions(FlightState& f) {
  const std::int32_t s = f.scrollPos;
  const std::int32_t x = f.xPixels;
  // The level picture is one pixel wider on each side than the tilted ones.
  const std::int32_t w = SteeringPicture(f) == 1 ? kLevelHalfWidth : kTiltedHalfWidth;

  const std::int32_t noseRow = NoseRow(s);
  const std::int32_t sideRow = SideRow(s);
  const bool hit = CellAt(noseRow, CellColumn(x)) != kEmpty ||
                   CellAt(sideRow, CellColumn(x - w)) != kEmpty ||
                   CellAt(sideRow, CellColumn(x + w)) != kEmpty;

  // Each shot looks at the cell two rows above its tip, in slot order.
  for (Shot& shot : f.shots) {
    if (shot.y >= kShotFree) continue;
    const std::int32_t column = CellColumn(shot.x);
    const std::int32_t row = ShotRow(shot.y, s);
    switch (CellAt(row, column)) {
      case kSolid:
        shot.y = kShotStopped;
        break;
      case kIntactTarget:
        shot.y = kShotStopped;
        LevelMap.Cell(row, column) = kDamagedTarget;
        GameState.score += kPointsPerHit;
        break;
      case kDamagedTarget:
        shot.y = kShotStopped;
        LevelMap.Cell(row, column) = kEmpty;
        GameState.score += kPointsPerHit;
        break;
      default:
        break;  // empty, or a code without a meaning for shots
    }
  }

  if (s % kDistancePerPoint == 0) GameState.score += 1;
  return hit;
}
