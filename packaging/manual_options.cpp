// Writes the manual page's OPTIONS section, made from the program's option
// table, to the file named by its argument.
#include <cstdio>
#include <fstream>

#include "app/options.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rotorflug-manual-options FILE\n");
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << app::ManualOptionsSection();
  out.close();
  if (!out) {
    std::fprintf(stderr, "rotorflug-manual-options: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
