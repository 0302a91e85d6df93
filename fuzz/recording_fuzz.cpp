// Any text as a recording: its header parses, or it fails with one line.
// A parsed header resolves against the shipped levels or fails with one
// line, and every level it embeds is read as a level file. A start it
// resolves to is written as a header again, which reads back to the same
// start.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "autopilot/level_text.h"
#include "fuzz_check.h"
#include "hosts/common/recording.h"
#include "hosts/common/script.h"
#include "hosts/common/shipped_levels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  hosts::Script script;
  std::string error;
  if (!hosts::ParseScript(text, "rec", script, error)) {
    FUZZ_CHECK(!error.empty() && error.find('\n') == std::string::npos);
    return 0;
  }
  if (!script.recording) return 0;
  const auto& shipped = hosts::ShippedLevelFiles();
  hosts::RecordingStart start;
  if (!hosts::ResolveRecordingStart(*script.recording, shipped, start, error)) {
    FUZZ_CHECK(!error.empty() && error.find('\n') == std::string::npos);
    return 0;
  }
  for (std::size_t i = 0; i < hosts::kLevelFiles; ++i) {
    if (!script.recording->start.levels[i]) continue;
    std::string why;
    if (!autopilot::ParseLevelBytes(*start.levels[i], "lev.lev", why)) {
      FUZZ_CHECK(!why.empty() && why.find('\n') == std::string::npos);
    }
  }
  hosts::Script again;
  FUZZ_CHECK(hosts::ParseScript(hosts::FormatRecordingHeader(start, shipped), "rec", again, error));
  FUZZ_CHECK(again.recording);
  hosts::RecordingStart back;
  FUZZ_CHECK(hosts::ResolveRecordingStart(*again.recording, shipped, back, error));
  FUZZ_CHECK(back.levels == start.levels && back.table == start.table);
  FUZZ_CHECK(back.noMouse == start.noMouse && back.noJoystick == start.noJoystick &&
             back.autopilot == start.autopilot && back.program == start.program);
  return 0;
}
