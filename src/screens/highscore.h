// The five best results and the file l.dat that keeps them.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/text.h"

struct HighScoreEntry {
  Text name;  // up to 10 characters
  std::uint16_t score = 0;
};

using HighScoreTableRecord = std::array<HighScoreEntry, 5>;  // entry 1 is [0]

extern HighScoreTableRecord HighScoreTable;
extern const std::uint8_t NameByteOffset;

void HighScoreScreen();
void ResetHighScoreTable();
