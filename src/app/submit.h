// rotorflug --submit URL FILE: a recording sent to a high-score board, which
// replays it; what the replay showed is printed as the board answers it.
#pragma once

#include <ostream>

#include "app/options.h"

namespace app {

// The board's JSON answer on `out`; 0 when the game is verified and stored,
// 1 when the board refuses it or cannot be reached (the reason on `err`), 2
// for a bad URL or a file that cannot be read.
int RunSubmit(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace app
