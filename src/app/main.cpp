// Rotorflug: the game on the emulated PC, with the host the command line asks for.
#include "app/run.h"
#include "game/main_sequence.h"
#include "hosts/common/run_program.h"

int main(int argc, char** argv) {
  hosts::CatchStopSignals();
  int code = app::RunRotorflug(argc, argv, [] { RunGame(); });
  // A stop signal ends the program with its code also before the game has
  // started (a script that a pipe was still to bring).
  return hosts::StopSignal() != 0 ? hosts::ExitCodeOfSignal(hosts::StopSignal()) : code;
}
