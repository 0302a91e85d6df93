// rotorflug-level's work, apart from its main(): a fuzz target runs it too.
#pragma once

#include <ostream>

namespace level_tool {

// The tool run with `argv` (argv[0] its name), its output on `out` and its
// messages on `err`; the exit code.
int Run(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace level_tool
