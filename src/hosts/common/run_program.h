// One run of the program on an emulated PC, the same for the command line,
// the page and the autopilot's own games: the PC attached for the game's
// code, the game run until it ends, stops or reaches the time limit, the
// trace's last line written.
#pragma once

#include <functional>

#include "platform/clock.h"
#include "platform/machine.h"

namespace hosts {

// The exit code of a run stopped at its time limit.
constexpr int kExitTimeLimit = 124;

struct ProgramResult {
  int code = 0;           // the program's exit code (kExitTimeLimit at the time limit)
  bool timedOut = false;  // the virtual time limit was reached
};

// Runs `game` on `machine` with the host the machine has. The trace ends
// with the line {"event":"exit","code":N}.
ProgramResult RunProgram(platform::Machine& machine, const std::function<void()>& game);

}  // namespace hosts
