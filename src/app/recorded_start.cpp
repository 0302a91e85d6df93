/*
 * Prepares the replay of a recording: its start is resolved against the shipped levels, the files
 * are laid out in a scratch directory, and the machine's config is pointed there. The recording's
 * own levels are checked before the directory is made, and `config` changes only once everything
 * has succeeded.
 */
#include "recorded_start.h"

#include <optional>

#include "autopilot/level_text.h"
#include "hosts/common/printable.h"
#include "hosts/common/shipped_levels.h"

namespace app {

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
  if (!scratch.Make("the replay", error)) return false;
  for (std::size_t i = 0; i < hosts::kLevelFiles; ++i) {
    if (start.levels[i] && !scratch.Put(hosts::LevelFileName(i), *start.levels[i], error))
      return false;
  }
  // Without a recorded table no l.dat is put there.
  if (start.table && !scratch.Put("l.dat", *start.table, error)) return false;
  const std::string& program = config.programPath;
  // Only the directory changes: "/usr/games/rotorflug" keeps "rotorflug". Without a slash, rfind's
  // npos plus 1 is 0 and the whole name is kept.
  config.programPath = scratch.path() + "/" + program.substr(program.rfind('/') + 1);
  // The recorded devices replace those chosen on the command line.
  config.mouse =
      start.noMouse ? platform::MouseDriverKind::kAbsent : platform::MouseDriverKind::kComplete;
  config.joystick = !start.noJoystick;
  return true;
}

}  // namespace app
