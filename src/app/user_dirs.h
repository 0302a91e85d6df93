// The player's picture folder as the desktop names it: $XDG_PICTURES_DIR,
// else the line of user-dirs.dirs in the config directory (as xdg-user-dirs
// writes it), else ~/Pictures when there is one.
#pragma once

#include <optional>
#include <string>

#include "app/data_location.h"

namespace app {

// The value of `key` in the text of a user-dirs.dirs file: KEY="$HOME/path"
// or KEY="/path", with a backslash taking the next character as it is.
// Nothing for a line of another form, and for the home directory itself
// (which the file gives for a folder the player turned off).
std::optional<std::string> UserDirFromText(const std::string& text, const std::string& key,
                                           const std::string& home);

// The picture folder, or "" when the player has none.
std::string PicturesDirectory(const Environment& env);

}  // namespace app
