#include "pc_keys.h"

#include <cctype>

#include "console.h"

namespace hosts {

namespace {

struct NamedKey {
  std::string_view name;
  PcKey key;
};

// Enhanced-keyboard BIOS entries: the grey cursor block marks its keys with E0h
// so that a program can tell them from the keypad's.
constexpr NamedKey kNamedKeys[] = {
    {"Esc", {0x1B, 0x01}},  {"Enter", {0x0D, 0x1C}}, {"Backspace", {0x08, 0x0E}},
    {"Tab", {0x09, 0x0F}},  {"Space", {0x20, 0x39}}, {"Up", {0xE0, 0x48}},
    {"Down", {0xE0, 0x50}}, {"Left", {0xE0, 0x4B}},  {"Right", {0xE0, 0x4D}},
    {"Home", {0xE0, 0x47}}, {"End", {0xE0, 0x4F}},   {"PgUp", {0xE0, 0x49}},
    {"PgDn", {0xE0, 0x51}}, {"Ins", {0xE0, 0x52}},   {"Del", {0xE0, 0x53}},
    {"F1", {0x00, 0x3B}},   {"F2", {0x00, 0x3C}},    {"F3", {0x00, 0x3D}},
    {"F4", {0x00, 0x3E}},   {"F5", {0x00, 0x3F}},    {"F6", {0x00, 0x40}},
    {"F7", {0x00, 0x41}},   {"F8", {0x00, 0x42}},    {"F9", {0x00, 0x43}},
    {"F10", {0x00, 0x44}},  {"F11", {0x00, 0x85}},   {"F12", {0x00, 0x86}},
};

struct CharacterKey {
  char32_t codePoint;
  std::uint8_t scan;
};

// The German layout key by key (scan codes of set 1, by the key's position).
// Letters are handled apart; everything else that the layout types is here,
// unshifted, shifted and with AltGr.
constexpr CharacterKey kCharacterKeys[] = {
    // top row
    {U'^', 0x29},
    {U'°', 0x29},
    {U'1', 0x02},
    {U'!', 0x02},
    {U'2', 0x03},
    {U'"', 0x03},
    {U'²', 0x03},
    {U'3', 0x04},
    {U'§', 0x04},
    {U'4', 0x05},
    {U'$', 0x05},
    {U'5', 0x06},
    {U'%', 0x06},
    {U'6', 0x07},
    {U'&', 0x07},
    {U'7', 0x08},
    {U'/', 0x08},
    {U'{', 0x08},
    {U'8', 0x09},
    {U'(', 0x09},
    {U'[', 0x09},
    {U'9', 0x0A},
    {U')', 0x0A},
    {U']', 0x0A},
    {U'0', 0x0B},
    {U'=', 0x0B},
    {U'}', 0x0B},
    {U'ß', 0x0C},
    {U'?', 0x0C},
    {U'\\', 0x0C},
    {U'`', 0x0D},
    // upper letter row
    {U'@', 0x10},
    {U'ü', 0x1A},
    {U'Ü', 0x1A},
    {U'+', 0x1B},
    {U'*', 0x1B},
    {U'~', 0x1B},
    // middle letter row
    {U'ö', 0x27},
    {U'Ö', 0x27},
    {U'ä', 0x28},
    {U'Ä', 0x28},
    {U'#', 0x2B},
    {U'\'', 0x2B},
    // lower letter row
    {U'<', 0x56},
    {U'>', 0x56},
    {U'|', 0x56},
    {U'µ', 0x32},
    {U',', 0x33},
    {U';', 0x33},
    {U'.', 0x34},
    {U':', 0x34},
    {U'-', 0x35},
    {U'_', 0x35},
    {U' ', 0x39},
};

// Scan codes of the letters A..Z on a German keyboard (Z and Y swapped).
constexpr std::uint8_t kLetterScans[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x2C, 0x15,
};

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<PcKey> PcKeyForName(std::string_view name) {
  for (const NamedKey& k : kNamedKeys) {
    if (EqualNoCase(k.name, name)) return k.key;
  }
  return std::nullopt;
}

std::optional<PcKey> PcKeyForCharacter(char32_t c) {
  if (c >= U'a' && c <= U'z') {
    return PcKey{static_cast<std::uint8_t>(c), kLetterScans[c - U'a']};
  }
  if (c >= U'A' && c <= U'Z') {
    return PcKey{static_cast<std::uint8_t>(c), kLetterScans[c - U'A']};
  }
  for (const CharacterKey& k : kCharacterKeys) {
    if (k.codePoint != c) continue;
    // The keyboard driver hands § over as its code page 437 glyph 15h.
    std::uint8_t ch = c == U'§' ? 0x15 : UnicodeToCp437(c);
    if (ch == 0) return std::nullopt;
    return PcKey{ch, k.scan};
  }
  return std::nullopt;
}

}  // namespace hosts
