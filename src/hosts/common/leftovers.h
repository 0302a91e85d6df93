// Files and directories a program keeps for a moment only (a settings file's
// new text before it takes the old one's place, a level check's scratch
// directory) carry the maker's process id in their names. What a killed
// program left behind is then known as such, and the next program removes it
// once that process is surely gone.
#pragma once

#include <string>

namespace hosts {

// "STEM.PID.XXXXXX", PID this process's: a template for mkstemp(3) and mkdtemp(3).
std::string TemplateNamingThisProgram(const std::string& stem);

// Removes what such names of processes that are surely gone left beside
// `stem` (a path): a regular file, or a directory of this user's with the
// files in it. A name whose process runs, or that this program may not ask
// about (another user's), stays, and so does anything else.
void RemoveLeftoversOfEndedPrograms(const std::string& stem);

}  // namespace hosts
