// Where the game's files live on this machine: the six level files, which the
// game only reads, and l.dat, which it reads and writes beside the program
// (its "program directory"). A build or a portable copy keeps both beside the
// executable; an installed copy reads its levels from its share directory and
// keeps l.dat in the player's data directory, never in the installed tree.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

// Looks up an environment variable: nullptr when it is not set.
using Environment = std::function<const char*(const char*)>;
// The process's own environment.
const char* ProcessEnvironment(const char* name);

struct DataPlace {
  std::string programPath;  // the program's path as the game sees it: l.dat goes beside it
  // The installed level directory, joined to the program's directory for
  // reading only; "" when the levels are in the program's directory itself.
  std::string readOnlyLevels;
  bool levelsFound = true;            // false: no directory searched holds all six
  std::vector<std::string> searched;  // the directories looked in, in order
  bool fromDataDir = false;           // the directory came from --data-dir
  // An installed copy that found no home for l.dat (HOME not set): the game
  // plays, with a table that is not kept.
  bool homeless = false;
};

// --data-dir's directory when given; else the executable's own directory when
// it holds the six level files; else, when `installedLevels` (relative to the
// executable's directory, or absolute) holds them, those levels with l.dat in
// $XDG_DATA_HOME/rotorflug (~/.local/share/rotorflug); else the executable's
// own directory, where the game will miss them. False with a one-line `error`
// when --data-dir is no directory.
bool FindDataPlace(const std::optional<std::string>& dataDir, const std::string& executable,
                   const std::string& installedLevels, const Environment& env, DataPlace& place,
                   std::string& error);

// The line that tells a player where the level files were looked for.
std::string MissingLevelsLine(const DataPlace& place);

// Why l.dat cannot be written where `place` keeps it (its directory is no
// directory, or cannot be made or written), foreseen at the start; "" when
// nothing stands in the way.
std::string WhyTheTableCannotBeKept(const DataPlace& place);

// An XDG base directory: $variable when it is an absolute path, else
// $HOME/fallback; "" when neither is set.
std::string XdgDirectory(const Environment& env, const char* variable, const char* fallback);

// "/a/b/c" -> "/a/b", "c" -> ".", "/c" -> "/".
std::string DirectoryOf(const std::string& path);
// False with the reason in `why` when `path` is not a directory.
bool IsDirectory(const std::string& path, std::string& why);

}  // namespace app
