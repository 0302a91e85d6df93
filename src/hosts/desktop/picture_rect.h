// Where the game's 320 x 200 picture goes in the window: the 4:3 shape of a
// VGA monitor, centred, with black borders around it.
#pragma once

#include <array>

#include "hosts/desktop/sharp_scale.h"

namespace desktop {

// Where the 320 x 200 picture goes in an output of w x h pixels: the largest
// 4:3 rectangle, centred. With `integerScale` every picture pixel becomes a
// block of whole kx x ky pixels, kx : ky as near to the 5 : 6 of a 4:3 monitor
// as whole numbers allow.
Rect PictureRect(int w, int h, bool integerScale);

// The four strips of an output of w x h around the picture at `place`: above,
// below, left and right of it (empty where the picture reaches the edge).
std::array<Rect, 4> Borders(int w, int h, const Rect& place);

}  // namespace desktop
