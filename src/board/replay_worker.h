// The replay of one submitted game, and the worker process that does replays
// for the server: the game keeps its state as the DOS program did, in the
// process, so each replay runs in a worker of its own and one that runs away
// or crashes takes only itself down.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "board/store.h"
#include "hosts/common/script.h"

namespace board {

// What the board keeps of a replay of `script`: its verdict, and the best
// finished game of it (the first of equal scores), which is what is ranked.
Outcome ReplayForBoard(const hosts::Script& script, std::chrono::seconds realTime,
                       const std::function<void()>& game);

// An outcome as it crosses from a worker to the server, and back.
std::string OutcomeJson(const Outcome& outcome);
Outcome OutcomeFromJson(const std::string& json);

// The worker's loop: a recording from `in` (its length as 4 bytes, lowest
// first, then its bytes), its outcome to `out` (the same framing), until `in`
// ends. Returns the exit code.
int RunReplayWorker(int in, int out, std::chrono::seconds realTime,
                    const std::function<void()>& game);

}  // namespace board
