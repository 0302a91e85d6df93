// Screenshots as PNG files: 320 x 200, 8-bit RGB, nothing but the pixels (no
// time stamps), so that the same picture always gives the same bytes.
#pragma once

#include <string>

#include "platform/vga.h"

namespace outputs {

// Writes `picture` to `path`. On failure returns false with `error` set.
bool WritePng(const std::string& path, const platform::Picture& picture, std::string& error);

}  // namespace outputs
