// The six level files the game ships with, byte for byte as the build made
// them from levels/: a recording on them names them by their digests alone,
// and plays the same anywhere. The table is made at build time (levels/) and
// linked into the programs, not into this library.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace hosts {

constexpr std::size_t kLevelFiles = 6;

// lev1.lev ... lev6.lev.
const std::array<std::string_view, kLevelFiles>& ShippedLevelFiles();

}  // namespace hosts
