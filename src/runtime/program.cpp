#include "program.h"

#include "files.h"
#include "platform/pc.h"
#include "random.h"

void WriteConsoleLine(const Text& line) {
  Text out = line;
  out.append("\r\n");
  pc::ConsoleWrite(out);
}

// Console output goes straight to the machine, so there is nothing left to flush.
void EndProgram(int code) {
  pc::Halt(code);
}

void ResetRuntimeState() {
  RandomSeed = 0;
  IoError = 0;
}
