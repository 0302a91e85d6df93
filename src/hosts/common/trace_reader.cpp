#include "trace_reader.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace hosts {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Past the closing quote of the string whose opening quote is at `at`.
std::size_t StringEnd(std::string_view s, std::size_t at) {
  for (std::size_t i = at + 1; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      return i + 1;
    }
  }
  return npos;
}

// Past the value that starts at `at`: a string, an array (of numbers,
// strings or arrays), or a number or flag up to the comma or brace after it.
// npos when the value is cut short.
std::size_t ValueEnd(std::string_view s, std::size_t at) {
  if (at >= s.size()) return npos;
  if (s[at] == '"') return StringEnd(s, at);
  if (s[at] == '[') {
    int depth = 0;
    for (std::size_t i = at; i < s.size(); ++i) {
      if (s[i] == '"') {
        i = StringEnd(s, i);
        if (i == npos) return npos;
        --i;
      } else if (s[i] == '[') {
        ++depth;
      } else if (s[i] == ']' && --depth == 0) {
        return i + 1;
      }
    }
    return npos;
  }
  return s.find_first_of(",}", at);
}

}  // namespace

std::string_view TraceField(std::string_view line, std::string_view key) {
  std::string_view value;
  TraceFields(line, {&key, 1}, {&value, 1});
  return value;
}

void TraceFields(std::string_view line, std::span<const std::string_view> keys,
                 std::span<std::string_view> values) {
  std::size_t missing = keys.size();
  std::uint64_t found = 0;  // by key, of at most 64
  for (std::string_view& v : values) v = {};
  if (line.empty() || line.front() != '{') return;
  std::size_t at = 1;
  while (missing > 0 && at < line.size() && line[at] == '"') {
    std::size_t keyEnd = StringEnd(line, at);
    if (keyEnd == npos || keyEnd >= line.size() || line[keyEnd] != ':') return;
    std::string_view name = line.substr(at + 1, keyEnd - at - 2);
    std::size_t valueAt = keyEnd + 1;
    std::size_t valueEnd = ValueEnd(line, valueAt);
    if (valueEnd == npos) return;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if ((found >> i & 1) || name != keys[i]) continue;  // the first such field counts
      std::string_view value = line.substr(valueAt, valueEnd - valueAt);
      if (!value.empty() && value.front() == '"') value = value.substr(1, value.size() - 2);
      values[i] = value;
      found |= std::uint64_t{1} << i;
      --missing;
    }
    if (valueEnd >= line.size() || line[valueEnd] != ',') return;
    at = valueEnd + 1;
  }
}

std::string TraceText(std::string_view line, std::string_view key) {
  // JSON's one-letter escapes and what they stand for; any other (\u, not
  // written by the game) is kept as written.
  constexpr std::string_view kEscapes = "\"\\/bfnrt";
  constexpr std::string_view kMeant = "\"\\/\b\f\n\r\t";
  std::string_view v = TraceField(line, key);
  std::string text;
  text.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::size_t e = i + 1 < v.size() && v[i] == '\\' ? kEscapes.find(v[i + 1]) : npos;
    if (e == npos) {
      text.push_back(v[i]);
    } else {
      text.push_back(kMeant[e]);
      ++i;
    }
  }
  return text;
}

long TraceNumber(std::string_view line, std::string_view key, long otherwise) {
  std::string_view v = TraceField(line, key);
  long n = otherwise;
  std::from_chars(v.data(), v.data() + v.size(), n);
  return n;
}

bool TraceFlag(std::string_view line, std::string_view key) {
  return TraceField(line, key) == "true";
}

double TraceLine::Time() const {
  return std::strtod(std::string(Field("t")).c_str(), nullptr);
}

std::vector<TraceLine> SplitTrace(std::string_view text) {
  std::vector<TraceLine> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == npos) end = text.size();
    lines.push_back({std::string(text.substr(at, end - at))});
    at = end + 1;
  }
  return lines;
}

std::vector<TraceLine> ReadTraceFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream text;
  text << f.rdbuf();
  return SplitTrace(text.str());
}

}  // namespace hosts
