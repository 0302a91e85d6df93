// The game's console output as whole lines of UTF-8 for a host that has no
// terminal to show it on (the window, the page). The game writes to its
// console only what its player must read: a level file that does not open,
// a failed calibration and the fatal error report. Each line is handed on
// once it is ended.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hosts/common/console.h"

namespace hosts {

class ConsoleLines {
 public:
  // The lines `cp437` ends (without their line ends, blank ones left out).
  std::vector<std::string> Feed(std::string_view cp437);
  // What is left of a line nobody ended (the program's end), or "".
  std::string Flush();

 private:
  ConsoleDecoder decoder_;
  std::string pending_;
};

}  // namespace hosts
