// Rotorflug: the game on the emulated PC, with the host the command line asks for.
#include "app/run.h"
#include "game/main_sequence.h"
#include "hosts/common/run_program.h"

int main(int argc, char** argv) {
  hosts::CatchStopSignals();
  return app::RunRotorflug(argc, argv, [] { RunGame(); });
}
