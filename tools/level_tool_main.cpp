// rotorflug-level: the levels' own tool (level_tool.cpp).
#include <iostream>

#include "hosts/common/run_program.h"
#include "level_tool.h"

int main(int argc, char** argv) {
  // Ctrl-C, SIGTERM and SIGHUP end a check once its scratch files are gone.
  hosts::CatchStopSignals();
  return level_tool::Run(argc, argv, std::cout, std::cerr);
}
