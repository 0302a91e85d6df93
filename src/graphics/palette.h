// The VGA colour table (DAC).
#pragma once

#include <cstdint>

void SetDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
void LoadGamePalette();
