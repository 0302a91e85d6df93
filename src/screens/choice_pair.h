// Two words side by side that the player chooses between by moving the
// device left or right.
#pragma once

#include <cstdint>

#include "texts/game_texts.h"

// Draws both words, the chosen one in `selected` and the other in `other`,
// with the two-tone chirp of the move: rising (200 Hz, then 500 Hz) when the
// left word is chosen, falling when the right one is. Each tone lasts as long
// as drawing its word.
void DrawChoicePair(const texts::Placed& left, const texts::Placed& right, std::uint8_t selected,
                    std::uint8_t other, bool rightChosen);
