// The machine the game's calls go to, for hosts and tests that look at it
// from inside a running program.
#pragma once

#include "machine.h"

namespace pc {

platform::Machine& AttachedMachine();

}  // namespace pc
