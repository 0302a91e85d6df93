#include "hosts/common/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using hosts::Printable;

struct PrintableCase {
  std::string text;
  std::string shown;
};

TEST(PrintableTest, EscapesWhatATerminalActsOnAndKeepsUtf8) {
  const PrintableCase cases[] = {
      {"", ""},
      {"level1.txt", "level1.txt"},
      {"Höhe Straße Übung", "Höhe Straße Übung"},
      {"€ 日本 \xF0\x9F\x9A\x81", "€ 日本 \xF0\x9F\x9A\x81"},  // 3- and 4-byte sequences
      {"a\nb", "a\\nb"},
      {"a\r\nb", "a\\r\\nb"},
      {"a\tb", "a\\tb"},
      {"\x1B[2J\x1B]0;x\x07", "\\e[2J\\e]0;x\\x07"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x01\x1F\x7F", "\\x01\\x1F\\x7F"},
      {"C:\\DOS\\x41", "C:\\\\DOS\\\\x41"},  // a backslash in the name cannot pose as an escape
      {"\xC2\x80\xC2\x9B"
       "1m\xC2\x9F",
       "\\u0080\\u009B1m\\u009F"},               // C1 controls, CSI among them
      {"\xC2\xA0\xC2\xA9", "\xC2\xA0\xC2\xA9"},  // just past C1: text
      {"\xFF\xFE", "\\xFF\\xFE"},
      {"\x80x", "\\x80x"},                           // a continuation byte alone
      {"H\xF6he", "H\\xF6he"},                       // Latin-1, not UTF-8
      {"\xC3", "\\xC3"},                             // cut off at the end
      {"\xE2\x82x", "\\xE2\\x82x"},                  // cut off inside
      {"\xC0\xAF", "\\xC0\\xAF"},                    // overlong '/'
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
  };
  for (const PrintableCase& c : cases) {
    EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
  }
}

std::string Utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | cp >> 6);
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | cp >> 12);
    s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// Nothing a terminal acts on survives: no C0 control, no DEL, no C1 control
// (U+0080..U+009F, as UTF-8 C2 80..C2 9F).
void ExpectPlain(const std::string& shown, const std::string& what) {
  for (std::size_t i = 0; i < shown.size(); ++i) {
    auto c = static_cast<unsigned char>(shown[i]);
    ASSERT_TRUE(c >= 0x20 && c != 0x7F) << what << " -> " << shown;
    if (c == 0xC2 && i + 1 < shown.size()) {
      auto next = static_cast<unsigned char>(shown[i + 1]);
      ASSERT_FALSE(next >= 0x80 && next <= 0x9F) << what << " -> " << shown;
    }
  }
}

TEST(PrintableTest, NoByteAndNoCodePointComesOutAsAControl) {
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    ExpectPlain(Printable(one), "byte " + std::to_string(b));
    ExpectPlain(Printable(one + one), "bytes " + std::to_string(b));
  }
  for (char32_t cp = 0; cp < 0x1000; ++cp) {
    ExpectPlain(Printable(Utf8(cp)), "U+" + std::to_string(cp));
  }
}

}  // namespace
