// Real-to-integer conversions, integer-to-text and upper-casing.
#pragma once

#include <cstdint>

#include "text.h"

// Reals carry a 64-bit significand, as the x87's extended precision does.
using Real = long double;

std::int32_t RoundToInt(Real x);  // nearest, halves to the even neighbour
std::int32_t TruncToInt(Real x);  // toward zero
Text IntToText(std::int32_t n);   // decimal, "-" for negatives, no padding
std::uint8_t UpCaseChar(std::uint8_t c);  // a..z to A..Z, every other byte unchanged
