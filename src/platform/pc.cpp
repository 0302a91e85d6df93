#include "pc.h"

#include <cstdio>
#include <cstdlib>

namespace pc {

namespace {
platform::Machine* attached = nullptr;
}

void Attach(platform::Machine* machine) {
  attached = machine;
}

platform::Machine& Machine() {
  if (!attached) {
    std::fputs("rotorflug: no machine attached\n", stderr);
    std::abort();
  }
  return *attached;
}

}  // namespace pc
