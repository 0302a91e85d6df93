// Keys of a script reach the BIOS keyboard buffer as a German PC keyboard
// puts them there: character and scan code, at the event's time.
#include <gtest/gtest.h>

#include <string>

#include "hosts/common/pc_keys.h"
#include "hosts/common/script.h"
#include "support/pc_fixture.h"

namespace {

using platform::kMillisecond;
using platform::Nanos;

struct KeyCase {
  const char* key;  // as a script names it
  std::uint8_t character;
  std::uint8_t scan;
};

constexpr KeyCase kKeys[] = {
    {"Esc", 0x1B, 0x01},   {"Enter", 0x0D, 0x1C}, {"Backspace", 0x08, 0x0E}, {"Tab", 0x09, 0x0F},
    {"Space", 0x20, 0x39}, {"esc", 0x1B, 0x01},   {"Up", 0xE0, 0x48},        {"Down", 0xE0, 0x50},
    {"Left", 0xE0, 0x4B},  {"Right", 0xE0, 0x4D}, {"Home", 0xE0, 0x47},      {"End", 0xE0, 0x4F},
    {"PgUp", 0xE0, 0x49},  {"PgDn", 0xE0, 0x51},  {"Ins", 0xE0, 0x52},       {"Del", 0xE0, 0x53},
    {"F1", 0x00, 0x3B},    {"F10", 0x00, 0x44},   {"F11", 0x00, 0x85},       {"F12", 0x00, 0x86},
    {"a", 'a', 0x1E},      {"A", 'A', 0x1E},      {"z", 'z', 0x15},          {"Z", 'Z', 0x15},
    {"y", 'y', 0x2C},      {"Y", 'Y', 0x2C},      {"q", 'q', 0x10},          {"m", 'm', 0x32},
    {"1", '1', 0x02},      {"0", '0', 0x0B},      {"!", '!', 0x02},          {"\"", '"', 0x03},
    {"ä", 0x84, 0x28},     {"Ä", 0x8E, 0x28},     {"ö", 0x94, 0x27},         {"Ö", 0x99, 0x27},
    {"ü", 0x81, 0x1A},     {"Ü", 0x9A, 0x1A},     {"ß", 0xE1, 0x0C},         {"?", '?', 0x0C},
    {"-", '-', 0x35},      {"_", '_', 0x35},      {"+", '+', 0x1B},          {"#", '#', 0x2B},
    {"<", '<', 0x56},      {".", '.', 0x34},      {":", ':', 0x34},          {"/", '/', 0x08},
    {"§", 0x15, 0x04},     {"@", '@', 0x10},      {"\\", '\\', 0x0C},
};

class ScriptKeysTest : public rotorflug::testing::PcTest {};

// Each key, queued from a script line, is in the buffer at the tail the BIOS
// keeps, as the word scan << 8 | character.
TEST_F(ScriptKeysTest, KeysReachTheBiosBufferWithCharacterAndScanCode) {
  for (const KeyCase& k : kKeys) {
    Reboot({});
    hosts::Script script;
    std::string error;
    ASSERT_TRUE(hosts::ParseScript(std::string("50 key ") + k.key, "k", script, error)) << error;
    for (const auto& e : script.events) machine().QueueInput(e);
    machine().AdvanceTo(50 * kMillisecond);
    std::uint16_t head = pc::PeekWord(0x40, 0x1A);
    ASSERT_EQ(pc::PeekWord(0x40, 0x1C), head + 2) << k.key;
    EXPECT_EQ(pc::PeekWord(0x40, head), k.scan << 8 | k.character) << k.key;
  }
}

// A program polling the buffer sees a key at the first poll at or after its
// time, not before.
TEST_F(ScriptKeysTest, AKeyArrivesAtItsTime) {
  hosts::Script script;
  std::string error;
  ASSERT_TRUE(hosts::ParseScript("1s key Esc\n+250ms type ab\n", "k", script, error)) << error;
  for (const auto& e : script.events) machine().QueueInput(e);
  std::vector<Nanos> seen;
  std::string chars;
  while (seen.size() < 3) {
    std::uint16_t head = pc::PeekWord(0x40, 0x1A);
    if (head == pc::PeekWord(0x40, 0x1C)) continue;
    seen.push_back(machine().Now());
    chars.push_back(static_cast<char>(pc::PeekByte(0x40, head)));
    pc::PokeWord(0x40, 0x1A, static_cast<std::uint16_t>(head + 2 == 0x3E ? 0x1E : head + 2));
  }
  EXPECT_EQ(chars,
            "\x1B"
            "ab");
  const Nanos due[] = {1000 * kMillisecond, 1250 * kMillisecond, 1350 * kMillisecond};
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(seen[i], due[i]) << i;
    EXPECT_LT(seen[i], due[i] + kMillisecond) << i;  // the first poll after it, not a later one
  }
}

TEST(PcKeysTest, CharactersWithoutAKeyHaveNone) {
  for (char32_t c : {U'€', U'´', U'\t', U'\n', U'\0', U'é', U'Ω', char32_t{0x7F}}) {
    EXPECT_FALSE(hosts::PcKeyForCharacter(c).has_value()) << static_cast<std::uint32_t>(c);
  }
  EXPECT_FALSE(hosts::PcKeyForName("").has_value());
  EXPECT_FALSE(hosts::PcKeyForName("F0").has_value());
}

// Every printable ASCII character is on the keyboard, with itself as the character.
TEST(PcKeysTest, PrintableAsciiIsTypeable) {
  for (char32_t c = 0x20; c < 0x7F; ++c) {
    auto key = hosts::PcKeyForCharacter(c);
    ASSERT_TRUE(key.has_value()) << static_cast<char>(c);
    EXPECT_EQ(key->character, c);
    EXPECT_NE(key->scan, 0);
  }
}

}  // namespace
