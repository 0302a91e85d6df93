/*
 * Turns a recording's header into a directory and a machine configuration that a replay can start
 * from. The levels are resolved first, then the embedded ones are parsed, and only then is the
 * directory made, so a refused header leaves no directory behind.
 */
#include "recorded_start.h"

#include <optional>

#include "autopilot/level_text.h"
#include "hosts/common/printable.h"
#include "hosts/common/shipped_levels.h"

namespace replay {

bool SetUpReplay(const hosts::Script& script, const std::string& name, ScratchDirectory& scratch,
                 platform::MachineConfig& config, hosts::RecordingStart& start,
                 std::string& error) {
  const std::string shown = hosts::Printable(name);
  if (!script.recording) {
    error = shown + ": no recording (its header is missing)";
    return false;
  }
  std::string why;
  if (!hosts::ResolveRecordingStart(*script.recording, hosts::ShippedLevelFiles(), start, why)) {
    error = shown + ": " + why;
    return false;
  }
  for (std::size_t i = 0; i < hosts::kLevelFiles; ++i) {
    if (!script.recording->start.levels[i]) continue;  // a shipped one, or none
    if (!autopilot::ParseLevelBytes(*start.levels[i], hosts::LevelFileName(i), why)) {
      error = shown + ": its level " + std::to_string(i + 1) + " is no level file: " + why;
      return false;
    }
  }
  // The order matters: path() is empty until Make succeeds, and a failed Make skips the layout.
  return scratch.Make("the replay", error) &&
         hosts::LayOutRecordingStart(start, scratch.path(), config, error);
}

}  // namespace replay
