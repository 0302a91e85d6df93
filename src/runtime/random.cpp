#include "random.h"

std::uint32_t RandomSeed = 0;

std::uint16_t RandomInt(std::uint16_t n) {
  // A linear congruential step (multiplier 08088405h), then the high word of seed * n.
  RandomSeed = RandomSeed * 134775813u + 1u;
  return static_cast<std::uint16_t>((static_cast<std::uint64_t>(RandomSeed) * n) >> 32);
}
