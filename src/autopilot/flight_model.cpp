/*
 * Works out where the helicopter can stand and what the shots do to the map, for one scroll
 * position at a time. ClearSpan grows a range outwards through ProbesClear, while StepShots edits
 * the caller's shots and map in place, so it must run once per frame, in order.
 */
#include "flight_model.h"

namespace autopilot {

int LevelThreshold(const MapCells& map) {
  return LevelLengthFor(static_cast<std::int16_t>(map.rowCount - kVisibleRows));
}

bool ProbesClear(const MapCells& map, int s, int x, int w) {
  int nose = NoseRow(s);
  int side = SideRow(s);
  return map.At(nose, CellColumn(x)) == kEmpty && map.At(side, CellColumn(x - w)) == kEmpty &&
         map.At(side, CellColumn(x + w)) == kEmpty;
}

Span ClearSpan(const MapCells& map, int s, int x, int w) {
  if (!ProbesClear(map, s, x, w)) return {};
  Span span{x, x};
  while (span.left > kMinTenths / 10 && ProbesClear(map, s, span.left - 1, w)) --span.left;
  while (span.right < kMaxTenths / 10 && ProbesClear(map, s, span.right + 1, w)) ++span.right;
  return span;
}

void StepShots(std::array<int, kShotSlots>& shotX, std::array<int, kShotSlots>& shotY, int s,
               MapCells& map, std::vector<int>* changed, int* targetHits) {
  for (int& y : shotY) {
    // The cast wraps a height that would drop below zero to a value near 65535.
    if (y < kShotFree) y = static_cast<std::uint16_t>(y - kShotRise);
  }
  for (int k = 0; k < kShotSlots; ++k) {
    if (shotY[k] >= kShotFree) continue;
    int row = ShotRow(shotY[k], s);
    int column = CellColumn(shotX[k]);
    if (row > kMapRows) continue;
    std::uint8_t& cell = map.Cell(row, column);
    if (cell == kSolid) {
      shotY[k] = kShotStopped;
    } else if (cell == kIntactTarget || cell == kDamagedTarget) {
      // Written at once, so two shots meeting one intact target in the same frame damage it and
      // then clear it.
      cell = cell == kIntactTarget ? kDamagedTarget : kEmpty;
      shotY[k] = kShotStopped;
      if (changed) changed->push_back((row - 1) * kMapColumns + (column - 1));
      if (targetHits) ++*targetHits;
    }
  }
}

}  // namespace autopilot
