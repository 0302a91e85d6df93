#pragma once

#include <string>

void StartUpScreen();

// The directory of a program path, through its last '/'; empty without one.
std::string ProgramDirectoryOf(const std::string& programPath);
