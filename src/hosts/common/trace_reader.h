// Reading the game's trace: one flat JSON object a line, its fields in the
// order written ({"t":12.345,"event":"frame","frame":1,...,"shots":[[1,160,182]]}),
// strings with \" and \\ escaped. A line cut short, as the last line of a
// trace whose program was killed, reads as far as its fields are whole.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hosts {

// The text of top-level field `key` of a trace line as written: a number or
// a flag, a string without its quotes (escapes kept), an array with its
// brackets; empty when the line has no whole such field.
std::string_view TraceField(std::string_view line, std::string_view key);
// The same for several keys in one pass over the line: values[i] is
// TraceField(line, keys[i]), for up to 64 keys.
void TraceFields(std::string_view line, std::span<const std::string_view> keys,
                 std::span<std::string_view> values);
// A string field with its escapes undone (other fields as TraceField has them).
std::string TraceText(std::string_view line, std::string_view key);
// A number field's whole part; `otherwise` when the line has none.
long TraceNumber(std::string_view line, std::string_view key, long otherwise = 0);
// True when the field is the flag true.
bool TraceFlag(std::string_view line, std::string_view key);

// One line of a trace, kept whole.
struct TraceLine {
  std::string raw;

  std::string_view Field(std::string_view key) const { return TraceField(raw, key); }
  std::string Get(std::string_view key) const { return TraceText(raw, key); }
  long Int(std::string_view key, long otherwise = 0) const {
    return TraceNumber(raw, key, otherwise);
  }
  bool Flag(std::string_view key) const { return TraceFlag(raw, key); }
  double Time() const;  // "t": the virtual time in milliseconds
  bool Is(std::string_view event) const { return Field("event") == event; }
  bool IsScreen(std::string_view name) const { return Is("screen") && Get("name") == name; }
};

// The lines of a trace's text; a last line without its line end is kept.
std::vector<TraceLine> SplitTrace(std::string_view text);
// The lines of a trace file (none when it cannot be read).
std::vector<TraceLine> ReadTraceFile(const std::filesystem::path& path);

}  // namespace hosts
