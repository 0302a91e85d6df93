/*
 * Finds where the game's levels and its table live by probing the file system and asking the `env`
 * lookup it is given; nothing is created or written here. FindDataPlace tries the candidates in
 * order and fills a DataPlace. MissingLevelsLine and WhyTheTableCannotBeKept later turn that
 * record into text for the player, so they need a place that FindDataPlace has filled.
 */
#include "data_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "hosts/common/printable.h"

namespace app {

namespace {

constexpr const char* kLevelFiles[] = {"lev1.lev", "lev2.lev", "lev3.lev",
                                       "lev4.lev", "lev5.lev", "lev6.lev"};

std::string Join(const std::string& dir, const std::string& name) {
  // An empty dir gives the bare name, and a trailing slash is not doubled: "/" and "a" give "/a".
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string FileName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasLevels(const std::string& dir) {
  for (const char* name : kLevelFiles) {
    std::string path = Join(dir, name);
    struct stat st {};
    // stat follows links, so a link to a readable regular file counts; one file that fails rules
    // out the whole directory.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), R_OK) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsDirectory(const std::string& path, std::string& why) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = "not a directory";
    return false;
  }
  return true;
}

const char* ProcessEnvironment(const char* name) {
  return std::getenv(name);
}

// "/" and "." give themselves back, which is how the walk upwards in WhyTheTableCannotBeKept knows
// it has reached the top.
std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string XdgDirectory(const Environment& env, const char* variable, const char* fallback) {
  const char* value = env(variable);
  // A relative value counts as unset, as the XDG base directory rules ask.
  if (value && value[0] == '/') return value;
  const char* home = env("HOME");
  if (home && home[0] != '\0') return Join(home, fallback);
  return "";
}

bool FindDataPlace(const std::optional<std::string>& dataDir, const std::string& executable,
                   const std::string& installedLevels, const Environment& env, DataPlace& place,
                   std::string& error) {
  // Clears what an earlier search left; levelsFound starts out true, so only the failing paths
  // below have to set it.
  place = DataPlace{};
  const std::string program = FileName(executable);
  if (dataDir) {
    std::string why;
    if (!IsDirectory(*dataDir, why)) {
      error = "--data-dir " + hosts::Printable(*dataDir) + ": " + why;
      return false;
    }
    place.programPath = Join(*dataDir, program);
    place.fromDataDir = true;
    place.searched = {*dataDir};
    // Missing levels are no error here: the result is still true, and levelsFound tells the
    // caller.
    place.levelsFound = HasLevels(*dataDir);
    return true;
  }

  const std::string beside = DirectoryOf(executable);
  place.programPath = executable;
  place.searched = {beside};
  if (HasLevels(beside)) return true;

  if (!installedLevels.empty()) {
    std::string shared =
        installedLevels[0] == '/' ? installedLevels : Join(beside, installedLevels);
    // Tidies the path as text, without resolving links: "/opt/bin" with "../share" becomes
    // "/opt/share".
    shared = std::filesystem::path(shared).lexically_normal().string();
    place.searched.push_back(shared);
    if (HasLevels(shared)) {
      std::string data = XdgDirectory(env, "XDG_DATA_HOME", ".local/share");
      place.homeless = data.empty();
      // The program's name is kept as the last part, so with HOME=/home/p a program "rotorflug"
      // gets /home/p/.local/share/rotorflug/rotorflug, and l.dat lands beside it.
      place.programPath = place.homeless ? executable : Join(Join(data, "rotorflug"), program);
      place.readOnlyLevels = shared;
      return true;
    }
  }
  place.levelsFound = false;
  return true;
}

std::string WhyTheTableCannotBeKept(const DataPlace& place) {
  if (place.homeless) return "HOME is not set (--data-dir DIR gives a place for it)";
  // The directory, or the nearest of its parents that is there: a directory
  // made when the table is first written needs a parent that may be written.
  std::string dir = DirectoryOf(place.programPath);
  const std::string shown = dir;
  for (int depth = 0; depth < 256; ++depth) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return hosts::Printable(shown) + ": " + std::strerror(ENOTDIR);
      if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        return hosts::Printable(dir) + " cannot be written: " + std::strerror(errno);
      }
      return "";
    }
    // Only a missing directory sends the walk on to its parent; any other failure is reported
    // against the directory first asked for.
    if (errno != ENOENT) return hosts::Printable(shown) + ": " + std::strerror(errno);
    const std::string parent = DirectoryOf(dir);
    if (parent == dir) return "";
    dir = parent;
  }
  return "";
}

std::string MissingLevelsLine(const DataPlace& place) {
  std::string line = "no complete set of level files (lev1.lev to lev6.lev) in ";
  if (place.fromDataDir) return line + hosts::Printable(place.searched.front()) + " (--data-dir)";
  for (std::size_t i = 0; i < place.searched.size(); ++i) {
    if (i > 0) line += " or in ";
    line += hosts::Printable(place.searched[i]);
  }
  return line + "; --data-dir DIR names the directory that holds them";
}

}  // namespace app
