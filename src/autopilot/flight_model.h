// The game's rules of flight as the autopilot plans with them: one pixel of
// scrolling per frame, the sideways move of (steer - 35) tenths of a pixel,
// the three probe points of the helicopter, the shots that climb two rows a
// frame, stop at blocks and break targets in two hits, and the end of the
// level after 16 x (rows - 11) pixels followed by 30 frames of fly-out.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <vector>

#include "core/collision.h"
#include "core/level_loop.h"
#include "core/level_map.h"
#include "core/playfield.h"

namespace autopilot {

// The limits, the probe points and the shots are the game's own (core/); the
// planner counts steps of steering in tenths of a pixel a frame.
constexpr int kMaxDelta = kFullDeflection;  // tenths per frame at full deflection
constexpr int kLevelDelta = kTiltBeyond;    // |steer - 35| up to this shows the level picture
constexpr int kFlyOutFrames = kEndFrames;

// The map as the game holds it: 200 rows of 16 cells, row 1 first.
struct MapCells {
  std::array<std::uint8_t, kMapRows * kMapColumns> cells{};
  std::uint16_t rowCount = 0;
  std::uint8_t At(int row, int column) const {
    if (row < 1 || row > kMapRows) return kEmpty;
    return cells[(row - 1) * kMapColumns + (column - 1)];
  }
  std::uint8_t& Cell(int row, int column) { return cells[(row - 1) * kMapColumns + (column - 1)]; }
};

struct ShotInFlight {
  int slot = 1;  // 1..20: shots are tested in slot order
  int x = 0;
  int y = 0;
};

// Pixels of scrolling after which the level is complete (unsigned 16-bit, as the game keeps it).
int LevelThreshold(const MapCells& map);

// The helicopter's half-width for a sideways step of `delta` tenths.
inline int HalfWidth(int delta) {
  return delta > kLevelDelta || delta < -kLevelDelta ? kTiltedHalfWidth : kLevelHalfWidth;
}

// True when the helicopter at centre column `x` with half-width `w` touches
// nothing at scroll position `s`.
bool ProbesClear(const MapCells& map, int s, int x, int w);

// A run of centre columns; empty when left > right.
struct Span {
  int left = 0;
  int right = -1;
  bool empty() const { return left > right; }
};

// The centre columns around column `x` the helicopter (half-width `w`)
// could stand on at scroll position `s` without touching anything; empty
// when it touches something at `x` itself.
Span ClearSpan(const MapCells& map, int s, int x, int w);

// The free width, in pixels, of a passage: its span of centre columns plus
// the helicopter's own width.
inline int PassageWidth(const Span& span, int w) {
  return span.empty() ? 0 : span.right - span.left + 1 + 2 * w;
}

// One frame of the shots' life: move every shot in flight up two rows, then
// let each, in slot order, hit what lies two rows above its tip. Returns the
// cells that changed (index into MapCells::cells).
void StepShots(std::array<int, kShotSlots>& shotX, std::array<int, kShotSlots>& shotY, int s,
               MapCells& map, std::vector<int>* changed, int* targetHits);

}  // namespace autopilot
