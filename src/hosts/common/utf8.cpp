/*
 * Takes a sequence's length and smallest allowed value from its lead byte, adds six bits per
 * continuation byte, and writes pos and out only once every check has passed.
 */
#include "utf8.h"

namespace hosts {

bool DecodeUtf8(std::string_view s, std::size_t& pos, char32_t& out) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // The caller must keep pos below s.size(), as this read comes before the length check.
  unsigned char b0 = byte(pos);
  int extra;
  char32_t cp;
  char32_t minimum;
  if (b0 < 0x80) {
    out = b0;
    ++pos;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, minimum = 0x10000;
  } else {
    return false;
  }
  if (pos + static_cast<std::size_t>(extra) >= s.size()) return false;
  for (int i = 1; i <= extra; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return false;
    cp = cp << 6 | (b & 0x3F);
  }
  // The bytes C0 80 give 0, under their minimum of 0x80, so they fail as overlong.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  pos += static_cast<std::size_t>(extra) + 1;
  out = cp;
  return true;
}

}  // namespace hosts
