#pragma once

#include <cstdint>

// The ticker's scroll position in pixels: 6 .. 648, always even.
extern std::uint16_t TickerOffset;

void GameOverMenu(bool& exitChosen);
void TickerStep();
