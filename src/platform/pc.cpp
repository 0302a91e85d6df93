#include "pc.h"

#include <cstdio>
#include <cstdlib>

namespace pc {

void Attach(platform::Machine* machine) {
  attached = machine;
}

void NoMachineAttached() {
  std::fputs("rotorflug: no machine attached\n", stderr);
  std::abort();
}

}  // namespace pc
