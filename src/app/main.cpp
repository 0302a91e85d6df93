// Rotorflug: the game on the emulated PC, with the host the command line asks for.
#include <fcntl.h>

#include <cerrno>

#include "app/run.h"
#include "game/main_sequence.h"
#include "hosts/common/run_program.h"

namespace {

// A program started from a desktop's menu may find its standard input,
// output or error closed. The next file it opened (the display's
// connection, a trace) would take that number, and what is written to the
// console would land in it: they are opened on /dev/null instead.
void FillClosedStandardFiles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null = open("/dev/null", O_RDWR);
    if (null > fd) close(null);  // the lowest free number is fd, unless it is taken
  }
}

}  // namespace

int main(int argc, char** argv) {
  FillClosedStandardFiles();
  hosts::CatchStopSignals();
  int code = app::RunRotorflug(argc, argv, [] { RunGame(); });
  // A stop signal ends the program with its code also before the game has
  // started (a script that a pipe was still to bring).
  return hosts::StopSignal() != 0 ? hosts::ExitCodeOfSignal(hosts::StopSignal()) : code;
}
