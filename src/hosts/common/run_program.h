// One run of the program on an emulated PC, the same for the command line,
// the page and the autopilot's own games: the PC attached for the game's
// code, the game run until it ends, stops or reaches the time limit, the
// trace's last line written.
#pragma once

#include <functional>
#include <string>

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
// with the line {"event":"exit","code":N}. A run ended by a stop signal ends
// with 128 + the signal's number.
ProgramResult RunProgram(platform::Machine& machine, const std::function<void()>& game);

// SIGTERM, SIGINT and SIGHUP end the program as closing its window does: the
// handler only notes the signal, and the host asks the machine to quit at its
// next turn (StopSignal), so that every file is finished.
void CatchStopSignals();
// The stop signal that arrived, or 0.
int StopSignal();
// A signal's name for messages: "SIGTERM", or "signal 10".
std::string SignalName(int signal);
// The exit code of a program ended by `signal`.
constexpr int ExitCodeOfSignal(int signal) {
  return 128 + signal;
}

}  // namespace hosts
