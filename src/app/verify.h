// rotorflug --verify: a recording's replay, and its verdict, on the command line.
#pragma once

#include <functional>
#include <ostream>

#include "app/options.h"
#include "replay/verified_replay.h"

namespace app {

// rotorflug --verify FILE: the JSON on `out`; 0 when the recording replays
// cleanly to its end, 1 when it does not, 2 when it cannot be replayed at all
// (the reason also on `err`).
int RunVerify(const Options& options, const std::function<void()>& game, std::ostream& out,
              std::ostream& err);

}  // namespace app
