// The level files and the map: 200 rows of 16 one-byte cells, row 1 at the
// bottom of the level, and the geometry that places cells on the screen.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/text.h"

enum TileCode : std::uint8_t { kEmpty = 0, kSolid = 1, kIntactTarget = 2, kDamagedTarget = 3 };

constexpr int kMapRows = 200;
constexpr int kMapColumns = 16;
constexpr int kVisibleRows = 11;
constexpr int kCellSize = 20;  // pixels: a cell shows one tile

constexpr int kLevelCount = 6;
extern const std::array<const char*, kLevelCount + 1> LevelFileNames;  // indexed 1..6

struct LevelMapRecord {
  std::array<std::uint8_t, kMapRows * kMapColumns> cells{};
  std::uint16_t rowCount = 0;
  std::int16_t rowsBeyondBand = 0;  // rowCount - 11, as the loader stores it
  // Cell (row 1..200, column 1..16).
  std::uint8_t& Cell(int row, int column) { return cells[(row - 1) * kMapColumns + (column - 1)]; }
};

extern LevelMapRecord LevelMap;

// Pixels of scrolling after which the level is complete: 16 x (rowCount - 11), unsigned 16-bit.
std::uint16_t LevelLengthThreshold();
// The same for a map whose rows beyond the visible band are `rowsBeyondBand`.
std::uint16_t LevelLengthFor(std::int16_t rowsBeyondBand);

void LoadLevelFile();
