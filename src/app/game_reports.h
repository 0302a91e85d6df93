// What the game reports in its trace that the run says more about: a level
// file that did not open (the run says where the files were sought) and a
// runtime error (the run names the file that failed, and why). The game's
// console lines are its own, in its language, and never read.
#pragma once

#include <optional>
#include <string_view>

namespace app {

struct GameReports {
  std::optional<int> levelFileNotOpened;  // the file's number, 1 to 6
  std::optional<int> runtimeError;        // its code

  // Takes note of one trace line of the game's.
  void Take(std::string_view traceLine);
};

}  // namespace app
