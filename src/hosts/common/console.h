// What the terminal receives of the program's console output: code page 437
// bytes as UTF-8, the DOS line end CR LF as the platform's own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hosts {

std::string Cp437ToUtf8(std::string_view cp437);
// The code page 437 byte of a Unicode code point, or 0 when it has none.
std::uint8_t UnicodeToCp437(char32_t codePoint);

// Turns console bytes into terminal text a piece at a time, so that a CR LF
// split across two writes still becomes one line end.
class ConsoleDecoder {
 public:
  std::string Feed(std::string_view cp437);
  std::string Flush();

 private:
  bool pendingCr_ = false;
};

}  // namespace hosts
