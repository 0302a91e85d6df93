// The font of the window's notes (DejaVu Sans Bold), built into the program.
#pragma once

#include <span>

namespace desktop {

std::span<const unsigned char> NoteFont();

}  // namespace desktop
