// A level in its two forms: the readable text kept under levels/ (top row
// first, one character per cell) and the .lev file the game reads (16 bytes
// per row, bottom row first, no header). Both readers check what the game
// needs of a level and name the file and line of the first fault.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/level_map.h"

namespace autopilot {

constexpr int kLevelColumns = kMapColumns;
constexpr int kMinLevelRows = kVisibleRows;  // the height of the visible band
constexpr int kMaxLevelRows = kMapRows;      // the rows the map holds

using LevelRow = std::array<std::uint8_t, kLevelColumns>;

struct Level {
  std::vector<LevelRow> rows;  // rows[0] is map row 1, the bottom of the level
};

// Cell characters of the text form, indexed by tile code 0..3.
constexpr std::array<char, 4> kCellChars = {'.', '#', 'T', 't'};

// The text form: lines of 16 cells, top row first; lines starting with ';'
// are comments and blank lines are skipped. On a fault: nothing, and `error`
// is one line "FILE:LINE: what is wrong" (or "FILE: ..." for the whole file).
std::optional<Level> ParseLevelText(std::string_view text, std::string_view fileName,
                                    std::string& error);
// The .lev form.
std::optional<Level> ParseLevelBytes(std::string_view bytes, std::string_view fileName,
                                     std::string& error);

std::string FormatLevelText(const Level& level);
std::string LevelBytes(const Level& level);

// Reads a level file by its name: ".txt" is the text form, anything else the .lev form.
std::optional<Level> ReadLevelFile(const std::string& path, std::string& error);

}  // namespace autopilot
