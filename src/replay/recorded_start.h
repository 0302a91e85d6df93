// The place a replay of a recording sets up on this machine from its header,
// so that it plays the same game anywhere and never touches the player's files.
#pragma once

#include <string>

#include "hosts/common/recording.h"
#include "hosts/common/script.h"
#include "platform/machine.h"
#include "replay/scratch_directory.h"

namespace replay {

// For a script with a recording's header: the header checked (its levels
// shipped or embedded, each embedded one a level file), the levels and the
// table laid out in `scratch`, `config` set to play there with the recorded
// options, and the game's language set to the recorded one. False with a
// one-line `error` that names `name`.
bool SetUpReplay(const hosts::Script& script, const std::string& name, ScratchDirectory& scratch,
                 platform::MachineConfig& config, hosts::RecordingStart& start, std::string& error);

}  // namespace replay
