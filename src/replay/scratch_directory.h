// A directory of a run's own under the system's temporary directory, removed
// with all it holds when the run ends: the place of the autopilot's demo and
// of a replay, so that neither ever reads or writes the player's l.dat.
#pragma once

#include <string>

namespace replay {

class ScratchDirectory {
 public:
  ScratchDirectory() = default;
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory();

  // Makes it; false with a one-line `error` (`what` says what it is for).
  bool Make(const std::string& what, std::string& error);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace replay
