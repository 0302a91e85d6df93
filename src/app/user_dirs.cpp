/*
 * Looks up the pictures folder from the environment, a desktop settings file and the home
 * directory. PicturesDirectory does the lookups and the reading, while UserDirFromText parses text
 * it is given and never touches the disk. Relative paths are passed over at each step, so the
 * result is absolute or empty.
 */
#include "user_dirs.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace app {

namespace {

// A user-dirs.dirs file is a few lines: anything far larger is not one.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

// The size check keeps the root "/" from becoming empty.
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::optional<std::string> UserDirFromText(const std::string& text, const std::string& key,
                                           const std::string& home) {
  std::optional<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    // The two extra characters are the equals sign and the opening quote, so a line with blanks
    // around the sign does not match.
    if (line.compare(start, key.size() + 2, key + "=\"") != 0) continue;
    std::string value;
    bool closed = false;
    for (std::size_t i = start + key.size() + 2; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        value += line[++i];
      } else if (line[i] == '"') {
        closed = true;
        break;
      } else {
        value += line[i];
      }
    }
    if (!closed) continue;
    std::string path;
    // With home "/home/a", "$HOME/Bilder/" becomes "/home/a/Bilder". The check of the sixth
    // character keeps "$HOMEPAGE/x" from being expanded.
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
      if (home.empty()) continue;
      path = home + value.substr(5);
    } else if (!value.empty() && value[0] == '/') {
      path = value;
    } else {
      continue;
    }
    path = WithoutTrailingSlashes(path);
    // The last line of the key holds, as when the shell reads the file.
    found = path == WithoutTrailingSlashes(home) ? std::nullopt : std::optional(path);
  }
  return found;
}

std::string PicturesDirectory(const Environment& env) {
  const char* set = env("XDG_PICTURES_DIR");
  if (set && set[0] == '/') return set;
  const char* homeVariable = env("HOME");
  const std::string home = homeVariable && homeVariable[0] == '/' ? homeVariable : "";
  const std::string config = XdgDirectory(env, "XDG_CONFIG_HOME", ".config");
  if (!config.empty()) {
    std::ifstream file(config + "/user-dirs.dirs", std::ios::binary);
    std::string text(kMaxFileBytes, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Cuts the buffer to the bytes read; a missing file leaves it empty, and the search goes on to
    // the fallback.
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (std::optional<std::string> dir = UserDirFromText(text, "XDG_PICTURES_DIR", home)) {
      return *dir;
    }
  }
  std::error_code ec;
  if (!home.empty() && std::filesystem::is_directory(home + "/Pictures", ec)) {
    return home + "/Pictures";
  }
  return "";
}

}  // namespace app
