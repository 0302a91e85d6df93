// The game's texts in each language: in code page 437 as the game draws them
// in its 5x8 font (6 pixels a character) or writes them to the console, each
// drawn one with the place on the 320 x 200 screen where the game draws it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "texts/language.h"

namespace texts {

// A text drawn from (x, y), its top left corner.
struct Placed {
  std::string_view text;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
};

// A text around numbers: piece 0, the first number, piece 1, the second
// number, piece 2. A text with one number leaves piece 2 empty.
struct Format {
  std::array<std::string_view, 3> pieces;
};

struct PlacedFormat {
  Format format;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
};

// The credits ticker wraps after this many characters, the first six blank.
constexpr std::size_t kCreditsLength = 108;
// The credit line fills the ticker's 19 cells, which replace it in the menu.
constexpr std::size_t kCreditLineLength = 19;

struct GameTexts {
  // The start-up screen, and its console lines while still in text mode.
  Format levelFileDidNotOpen;  // the file's number
  Format badLevelFile;         // the file's number
  Placed prompt;
  Placed calibration;
  Placed calibrationHelp;
  std::string_view badCalibration;  // console
  Placed handling;
  Placed hard;  // the left word of the handling choice
  Placed easy;  // the right word
  // The result screen after each level.
  PlacedFormat points;     // the score
  Placed allDone;          // after the last level
  PlacedFormat livesLeft;  // the lives, then all five
  PlacedFormat nextLevel;  // the level to come
  // The high-score table.
  Placed heading;
  Placed creditLine;
  // The game-over menu.
  std::string_view credits;
  Placed newGame;
  Placed exit;
};

const GameTexts& GameTextsIn(Language language);
// The texts of the language the game runs in.
inline const GameTexts& CurrentGameTexts() {
  return GameTextsIn(CurrentLanguage());
}

}  // namespace texts
