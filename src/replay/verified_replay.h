// --verify: a recording replayed headless as fast as the machine allows, from
// its own start, and what the replay shows of the game (never what anyone
// claims of it): the screens reached, the levels completed, won or not, the
// score, the name typed into the table and its rank, and whether the game
// ended where the recording says it did.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/common/recording.h"
#include "hosts/common/script.h"
#include "platform/clock.h"

namespace replay {

// Two hours of play: more than any whole game takes.
constexpr platform::Nanos kLongestVerifiedGame = 2 * 3600 * platform::kSecond;
// A recording without its end (cut short) is followed this far past its last input.
constexpr platform::Nanos kPlayPastTheLastInput = 60 * platform::kSecond;

struct VerifyLimits {
  platform::Nanos virtualTime = kLongestVerifiedGame;
  std::optional<std::chrono::steady_clock::duration> realTime;  // none: unbounded
};

// One game of the run, from its title screen on.
struct VerifiedGame {
  long score = 0;
  int levelsCompleted = 0;
  bool won = false;
  bool over = false;        // it reached the high-score table
  std::optional<int> rank;  // 1 to 5 when its score made the table
  std::string name;         // as typed, UTF-8, blanks at its end cut
  std::string nameCp437;    // the same as the game stored it
  std::string control;      // "mouse" or "joystick", as chosen at the start
  bool mouseEasy = false;   // the mouse's handling "leicht"
};

struct Verdict {
  bool verified = false;
  std::string problem;  // why not, one line
  std::optional<hosts::RecordingStart> start;
  bool shippedLevels = false;
  std::array<std::string, hosts::kLevelFiles> digests;
  std::vector<std::string> screens;
  std::vector<VerifiedGame> games;
  bool replayed = false;  // the game ran
  bool tooSlow = false;   // it was stopped at its limit of real time
  platform::Nanos time = 0;
  int exitCode = 0;
  std::optional<bool> endAsRecorded;
};

// Replays `script` (read from `name`, for messages) with `game`, the game's
// main, in this process.
Verdict VerifyRecording(const hosts::Script& script, const std::string& name,
                        const std::function<void()>& game, const VerifyLimits& limits = {});

// The verdict as one JSON object (with its line end).
std::string VerdictJson(const Verdict& verdict);

}  // namespace replay
