// The window's icon: the helicopter of the desktop's icons, 64 x 64 RGBA,
// made at build time and built into the program.
#pragma once

#include <cstdint>
#include <vector>

namespace desktop {

constexpr int kWindowIconSize = 64;

// The icon's pixels (R, G, B, A bytes a pixel, row by row); empty when
// they cannot be read.
std::vector<std::uint8_t> WindowIconPixels();

}  // namespace desktop
