#pragma once

#include <cstdint>

#include "runtime/conversions.h"

void TitleScreen();
// One component of the fade-in (from white) and fade-out (to black) at step k.
std::uint8_t FadeInComponent(std::uint8_t c, int k);
std::uint8_t FadeOutComponent(std::uint8_t c, int k);
