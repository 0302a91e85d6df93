// Input scripts: one event per line, `TIME ACTION [ARGUMENTS]`, turned into
// the input events the PC sees and the screenshots to take. Blank lines and
// lines starting with '#' are skipped. A script comes from outside, so every
// mistake in it is an error message naming its line, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/common/bounded_read.h"
#include "hosts/common/recording.h"
#include "hosts/common/script_events.h"
#include "platform/clock.h"
#include "platform/input.h"

namespace hosts {

struct ScreenshotRequest {
  platform::Nanos time = 0;  // the first retrace at or after this time is taken
  std::string file;
  bool operator==(const ScreenshotRequest&) const = default;
};

struct Script {
  ScriptEvents events;  // in time order
  std::vector<ScreenshotRequest> screenshots;
  // A recording's header (lines "#: ..." before the first input line), and
  // its last line, the game's final moment; nothing for a plain script.
  std::optional<RecordingHeader> recording;
  std::optional<RecordingEnd> end;
};

// The latest time a script may name, so that sums of times never overflow.
constexpr platform::Nanos kLatestScriptTime = 1'000'000'000 * platform::kSecond;

// A time since the program started: milliseconds ("1500", "1500ms", "2.25ms")
// or seconds ("1.5s"). No sign. Nothing when it is not such a time.
std::optional<platform::Nanos> ParseTime(std::string_view text);

// Parses a whole script. `name` is the file name used in errors, which read
// `NAME:LINE: what is wrong` on one line (NAME and quoted text as Printable
// shows them; `NAME: ...` for a header that lacks a line). Returns false and
// sets `error` on the first error, or when a stop signal came (as LoadScript).
bool ParseScript(std::string_view text, std::string_view name, Script& script, std::string& error);

// Reads and parses the script file at `path`. A file that cannot be read gives
// the error `cannot read script PATH: reason`, one larger than kInputFileLimit
// `cannot read script PATH: it is larger than 64 MiB`; PATH as Printable
// shows it. A stop signal while the script is waited for or parsed ends it
// with `cannot read script PATH: stopped by SIGTERM`.
bool LoadScript(const std::string& path, Script& script, std::string& error);

// A script handed over whole (the page's), `size` bytes of it, which `copy`
// puts into a buffer of `size` + 1 bytes; false when it could not. One over
// kInputFileLimit is refused and never copied: `cannot read script NAME: it
// is larger than 64 MiB`, as LoadScript says; otherwise ParseScript's.
bool LoadHandedScript(std::uint64_t size, const std::function<bool(char* buffer)>& copy,
                      std::string_view name, Script& script, std::string& error);

// The next word of a script line's `rest` (words are parted by spaces and
// tabs), which moves past it; empty at the line's end.
std::string_view NextWord(std::string_view& rest);

// A piece of outside text made safe for a one-line message: quoted, escaped
// as Printable does, long text shortened.
std::string QuoteForMessage(std::string_view text);

}  // namespace hosts
