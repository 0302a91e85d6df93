// rotorflug-level: the levels' own tool (level_tool.cpp).
#include <iostream>

#include "level_tool.h"

int main(int argc, char** argv) {
  return level_tool::Run(argc, argv, std::cout, std::cerr);
}
