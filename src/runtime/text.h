// Texts as the game keeps them: bytes in code page 437, at most 255 of them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

using Text = std::string;

constexpr std::size_t kMaxTextLength = 255;

// A text stored into a variable of maximum length `max` keeps its first `max` characters.
inline Text CutText(std::string_view t, std::size_t max = kMaxTextLength) {
  return Text(t.substr(0, max));
}

// Joining two texts cuts the result at 255 characters.
inline Text JoinText(std::string_view a, std::string_view b) {
  Text r(a);
  r.append(b);
  return CutText(r);
}
