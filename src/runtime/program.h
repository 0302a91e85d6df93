// The start and end of the program, and its console lines.
#pragma once

#include <cstdint>

#include "text.h"

// Writes a line to standard output: the text, then CR LF.
void WriteConsoleLine(const Text& line);

// Ends the program with the exit code; standard output is flushed first.
[[noreturn]] void EndProgram(int code);

// Every global of this layer back to its value at program start.
void ResetRuntimeState();
