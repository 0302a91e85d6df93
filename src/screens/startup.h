#pragma once

#include "runtime/text.h"

void StartUpScreen();

// The directory of a program path, through its last '/'; empty without one.
Text ProgramDirectoryOf(const Text& programPath);
