// The program around the game: reads the command line, builds the PC and its
// host, runs the game on it and turns the way it ends into the exit code.
#pragma once

#include <functional>
#include <ostream>

#include "hosts/common/run_program.h"

namespace app {

// Exit codes of the program itself (the game's own codes pass through).
constexpr int kExitUsage = 2;  // bad command line, unreadable file, script error
constexpr int kExitTimeLimit = hosts::kExitTimeLimit;  // --max-time reached
constexpr int kExitOutputLost = 1;  // a trace, WAV, recording or screenshot not written

// Runs `game` (the whole program, as on the PC) under the options in argv.
// Console output goes to `out`, the program's own messages to `err`.
int RunRotorflug(int argc, char** argv, const std::function<void()>& game, std::ostream& out,
                 std::ostream& err);
// The same on standard output and standard error.
int RunRotorflug(int argc, char** argv, const std::function<void()>& game);

}  // namespace app
