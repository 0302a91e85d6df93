#pragma once

#include <cstdint>

#include "runtime/text.h"

extern const Text CreditsText;  // 108 characters, beginning with six blanks

// The ticker's scroll position in pixels: 6 .. 648, always even.
extern std::uint16_t TickerOffset;

void GameOverMenu(bool& exitChosen);
void TickerStep();
