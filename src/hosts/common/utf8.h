// Text from outside (scripts, typed text from the window system) comes as
// UTF-8; this reads it one code point at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace hosts {

// One code point of strict UTF-8 at `pos` (no overlong forms, no surrogates):
// true with it in `out` and `pos` past it; false, `pos` unmoved, for a broken
// sequence.
bool DecodeUtf8(std::string_view s, std::size_t& pos, char32_t& out);

}  // namespace hosts
