// What a PC keyboard with the German layout puts into the BIOS keyboard buffer
// for a key: the character (code page 437) and the scan code. Shared by every
// host that turns keys of the outside world into PC keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace hosts {

struct PcKey {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  bool operator==(const PcKey&) const = default;
};

// A key by its name: Esc, Enter, Backspace, Tab, Space, Up, Down, Left, Right,
// Home, End, PgUp, PgDn, Ins, Del, F1 ... F12 (letter case does not matter).
// Grey cursor keys give the character E0h, function keys 0.
std::optional<PcKey> PcKeyForName(std::string_view name);

// The key (with Shift or AltGr where the layout needs them) that types a
// Unicode character: letters with Z and Y swapped, the umlauts and ß on their
// own keys. Nothing for a character the keyboard cannot type.
std::optional<PcKey> PcKeyForCharacter(char32_t codePoint);

}  // namespace hosts
