#include "conversions.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// What the x87 stores for a value it cannot represent (out of range or NaN):
// the "integer indefinite". Converting such a value in C++ would be undefined.
constexpr std::int32_t kIntegerIndefinite = std::numeric_limits<std::int32_t>::min();

bool FitsInt32(Real whole) {
  return whole >= static_cast<Real>(std::numeric_limits<std::int32_t>::min()) &&
         whole <= static_cast<Real>(std::numeric_limits<std::int32_t>::max());
}

}  // namespace

std::int32_t RoundToInt(Real x) {
  if (std::isnan(x)) return kIntegerIndefinite;
  // x - floor(x) is exact in extended precision, so a half is seen as exactly 0.5.
  Real below = std::floor(x);
  Real fraction = x - below;
  Real whole = below;
  if (fraction > 0.5L) {
    whole = below + 1;
  } else if (fraction == 0.5L && std::fmod(below, 2.0L) != 0) {
    whole = below + 1;  // a half goes to the even neighbour
  }
  return FitsInt32(whole) ? static_cast<std::int32_t>(whole) : kIntegerIndefinite;
}

std::int32_t TruncToInt(Real x) {
  if (std::isnan(x)) return kIntegerIndefinite;
  Real whole = std::trunc(x);
  return FitsInt32(whole) ? static_cast<std::int32_t>(whole) : kIntegerIndefinite;
}

Text IntToText(std::int32_t n) {
  // Widened first: the magnitude of -2147483648 does not fit 32 bits.
  std::int64_t v = n;
  bool negative = v < 0;
  if (negative) v = -v;
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  Text t;
  if (negative) t.push_back('-');
  while (count > 0) t.push_back(digits[--count]);
  return t;
}

std::uint8_t UpCaseChar(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - ('a' - 'A')) : c;
}
