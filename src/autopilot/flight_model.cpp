#include "flight_model.h"

namespace autopilot {

namespace {

constexpr int kTile = 20;
constexpr int kNoseOffset = 14;  // screen row 184, the top of the helicopter picture
constexpr int kSideOffset = 7;   // screen row 191, its second-lowest row
constexpr int kShotFree = 185;

}  // namespace

int LevelThreshold(const MapCells& map) {
  auto beyond = static_cast<std::int16_t>(map.rowCount - 11);
  return static_cast<std::uint16_t>(16 * beyond);
}

bool ProbesClear(const MapCells& map, int s, int x, int w) {
  int nose = (s + kNoseOffset) / kTile + 1;
  int side = (s + kSideOffset) / kTile + 1;
  return map.At(nose, x / kTile + 1) == 0 && map.At(side, (x - w) / kTile + 1) == 0 &&
         map.At(side, (x + w) / kTile + 1) == 0;
}

int PassageWidth(const MapCells& map, int s, int x, int w) {
  if (!ProbesClear(map, s, x, w)) return 0;
  int left = x, right = x;
  while (left > kMinTenths / 10 && ProbesClear(map, s, left - 1, w)) --left;
  while (right < kMaxTenths / 10 && ProbesClear(map, s, right + 1, w)) ++right;
  return right - left + 1 + 2 * w;
}

void StepShots(std::array<int, kShotSlots>& shotX, std::array<int, kShotSlots>& shotY, int s,
               MapCells& map, std::vector<int>* changed, int* targetHits) {
  for (int& y : shotY) {
    if (y < kShotFree) y = static_cast<std::uint16_t>(y - 2);
  }
  for (int k = 0; k < kShotSlots; ++k) {
    if (shotY[k] >= kShotFree) continue;
    int row = (200 - shotY[k] + s) / kTile + 1;
    int column = shotX[k] / kTile + 1;
    if (row > kMapRows) continue;
    std::uint8_t& cell = map.Cell(row, column);
    if (cell == 1) {
      shotY[k] = 200;
    } else if (cell == 2 || cell == 3) {
      cell = cell == 2 ? 3 : 0;
      shotY[k] = 200;
      if (changed) changed->push_back((row - 1) * kMapColumns + (column - 1));
      if (targetHits) ++*targetHits;
    }
  }
}

}  // namespace autopilot
