// The font of the window's notes (DejaVu Sans Bold), built into the program.
#pragma once

#include <cstddef>

namespace desktop {

const unsigned char* NoteFontData();
std::size_t NoteFontSize();

}  // namespace desktop
