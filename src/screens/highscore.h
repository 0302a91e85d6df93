// The five best results and the file l.dat that keeps them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/text.h"

// The cells of a name; a new entry waits for its name as that many blanks.
constexpr std::size_t kNameLength = 10;

struct HighScoreEntry {
  Text name;  // up to kNameLength characters
  std::uint16_t score = 0;
};

using HighScoreTableRecord = std::array<HighScoreEntry, 5>;  // entry 1 is [0]

extern HighScoreTableRecord HighScoreTable;
extern const std::uint8_t NameByteOffset;

void HighScoreScreen();
void ResetHighScoreTable();
