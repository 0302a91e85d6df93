/*
 * Rewrites text so that control characters and broken bytes show as escapes, and builds the
 * failure message for outputs from it. Printable decodes one code point at a time and copies the
 * original bytes when no escape is needed.
 */
#include "printable.h"

#include <cstring>

#include "utf8.h"

namespace hosts {

namespace {

void AppendHex(std::string& out, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Highest digit first: 0x9B with two digits shifts by 4, then 0, giving 9B.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    char32_t cp;
    if (!DecodeUtf8(text, pos, cp)) {
      out += "\\x";
      // Relies on a failed decode leaving pos at the offending byte.
      AppendHex(out, static_cast<unsigned char>(text[pos]), 2);
      ++pos;
      continue;
    }
    switch (cp) {
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case 0x1B:
        out += "\\e";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      default:
        break;
    }
    if (cp < 0x20 || cp == 0x7F) {
      out += "\\x";
      AppendHex(out, static_cast<unsigned>(cp), 2);
    } else if (cp >= 0x80 && cp <= 0x9F) {
      out += "\\u";
      AppendHex(out, static_cast<unsigned>(cp), 4);
    } else {
      out.append(text, start, pos - start);
    }
  }
  return out;
}

std::string CannotWrite(std::string_view path, std::string_view reason) {
  std::string message = "cannot write " + Printable(path) + ": ";
  message.append(reason);
  return message;
}

std::string CannotWrite(std::string_view path, int error) {
  return CannotWrite(path, std::strerror(error));
}

}  // namespace hosts
