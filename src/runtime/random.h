// The game's one random generator, started from the same seed on every run.
#pragma once

#include <cstdint>

extern std::uint32_t RandomSeed;

// 0 .. n-1 (0 when n is 0).
std::uint16_t RandomInt(std::uint16_t n);
