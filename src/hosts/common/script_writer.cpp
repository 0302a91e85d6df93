/*
 * Turns one input event into one line of script text, starting with its time in milliseconds.
 * FormatScriptLine picks the wording by the event's kind and asks KeyText how to spell a key. An
 * empty answer from KeyText means that no spelling gives the key back, and the line becomes a
 * comment. Nothing is kept between calls, so lines can be formatted in any order.
 */
#include "script_writer.h"

#include <cstdio>

#include "hosts/common/console.h"
#include "hosts/common/pc_keys.h"
#include "hosts/common/printable.h"

namespace hosts {

namespace {

constexpr const char* kKeyNames[] = {"Esc",  "Enter", "Backspace", "Tab", "Space", "Up",   "Down",
                                     "Left", "Right", "Home",      "End", "PgUp",  "PgDn", "Ins",
                                     "Del",  "F1",    "F2",        "F3",  "F4",    "F5",   "F6",
                                     "F7",   "F8",    "F9",        "F10", "F11",   "F12"};

// The script's name for a key: a key name, or the character it types.
std::string KeyText(std::uint8_t character, std::uint8_t scan) {
  hosts::PcKey key{character, scan};
  for (const char* name : kKeyNames) {
    // Names come before characters, so a key that has both is written by its name.
    if (hosts::PcKeyForName(name) == key) return name;
  }
  std::string utf8 = hosts::Cp437ToUtf8(std::string(1, static_cast<char>(character)));
  // Decode the one code point back, to ask the keyboard which key types it.
  char32_t cp = 0;
  auto u = reinterpret_cast<const unsigned char*>(utf8.data());
  if (utf8.size() == 1) cp = u[0];
  // For é, the bytes C3 A9 give 3 << 6 | 29h = E9h.
  if (utf8.size() == 2) cp = (u[0] & 0x1F) << 6 | (u[1] & 0x3F);
  if (utf8.size() == 3) cp = (u[0] & 0x0F) << 12 | (u[1] & 0x3F) << 6 | (u[2] & 0x3F);
  // Blanks and control characters can only go by name. A character whose usual key has another
  // scan code is refused too, since reading it back would give a different key.
  if (cp > 0x20 && hosts::PcKeyForCharacter(cp) == key) return utf8;
  return {};
}

}  // namespace

std::string FormatDecimal(platform::Nanos t, platform::Nanos unit) {
  std::string s = std::to_string(t / unit);
  // Adding the unit puts a 1 before the padded digits, which substr drops: 2050 ms in seconds
  // gives 1050000000, then "050000000", and at last "2.05".
  std::string fraction = std::to_string(unit + t % unit).substr(1);  // leading zeros kept
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) s += "." + fraction;
  return s;
}

std::string FormatScriptTime(platform::Nanos t) {
  return FormatDecimal(t, platform::kMillisecond) + "ms";
}

std::string FormatScriptHeader() {
  return "# Rotorflug input, as the PC received it\n";
}

std::string FormatScriptLine(const platform::InputEvent& e) {
  char buf[96];
  std::string line = FormatScriptTime(e.time) + " ";
  switch (e.kind) {
    case platform::InputKind::kKey: {
      std::string k = KeyText(e.character, e.scan);
      if (k.empty()) {
        std::snprintf(buf, sizeof buf, "# %s: a key with character %02Xh and scan code %02Xh\n",
                      FormatScriptTime(e.time).c_str(), e.character, e.scan);
        return buf;
      }
      line += "key " + k;
      break;
    }
    case platform::InputKind::kMouseMove:
      line += "mouse-move " + std::to_string(e.dx) + " " + std::to_string(e.dy);
      break;
    case platform::InputKind::kMouseButton:
      line +=
          std::string(e.down ? "mouse-down " : "mouse-up ") + (e.button == 0 ? "left" : "right");
      break;
    case platform::InputKind::kJoyAxis:
      // Seventeen significant digits are enough to read a double back exactly.
      std::snprintf(buf, sizeof buf, "joy-axis %.17g", e.axis);
      line += buf;
      break;
    case platform::InputKind::kJoyButton:
      line += std::string(e.down ? "joy-down " : "joy-up ") + std::to_string(e.button);
      break;
  }
  return line + "\n";
}

}  // namespace hosts
