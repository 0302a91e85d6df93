// The picture folder F12 saves into: $XDG_PICTURES_DIR, else the desktop's
// user-dirs.dirs as xdg-user-dirs writes it, else ~/Pictures when there is
// one, else beside l.dat.
#include "app/user_dirs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "app/desktop_settings.h"
#include "app_test_support.h"

namespace {

using rotorflug::testing::FreshDir;
using rotorflug::testing::WriteFile;

// Each row holds the whole text of a user-dirs.dirs file, so the parsing is checked without
// touching the disk. The home is passed in as /home/p, which makes the expected paths fixed.
TEST(UserDirs, TheFilesLinesAreReadAsTheDesktopWritesThem) {
  struct Case {
    const char* what;
    const char* text;
    // std::nullopt means the text gives no usable folder. It does not compare equal to an empty
    // string, so returning "" for a rejected line would fail the row.
    std::optional<std::string> dir;
  } cases[] = {
      {"under the home", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
       "/home/p/Bilder"},
      {"absolute, with a trailing slash", "XDG_PICTURES_DIR=\"/srv/pics/\"\n", "/srv/pics"},
      {"escaped characters", "XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\" \\$1\"\n",
       "/home/p/My \"Pics\" $1"},
      {"the last line of the key holds",
       "XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"", "/home/p/b"},
      {"blanks before it, a comment",
       "# XDG_PICTURES_DIR=\"$HOME/no\"\n  XDG_PICTURES_DIR=\"$HOME/x\"", "/home/p/x"},
      {"the home itself: the folder turned off", "XDG_PICTURES_DIR=\"$HOME/\"\n", std::nullopt},
      {"a relative path", "XDG_PICTURES_DIR=\"Pictures\"\n", std::nullopt},
      {"another variable", "XDG_PICTURES_DIR=\"$USER/x\"\n", std::nullopt},
      {"$HOME without a slash", "XDG_PICTURES_DIR=\"$HOMEx\"\n", std::nullopt},
      {"no closing quote", "XDG_PICTURES_DIR=\"$HOME/x\n", std::nullopt},
      {"unquoted", "XDG_PICTURES_DIR=$HOME/x\n", std::nullopt},
      {"a longer key", "XDG_PICTURES_DIRS=\"$HOME/x\"\n", std::nullopt},
      {"no such line", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In the escaped row the text reads $HOME/My \"Pics\" \$1 between its outer quotes: the
    // leading $HOME becomes /home/p, while \$1 loses only its backslash and stays a literal $1.
    EXPECT_EQ(app::UserDirFromText(c.text, "XDG_PICTURES_DIR", "/home/p"), c.dir);
  }
}

// The steps share one home folder and one set of variables, each adding to what the earlier ones
// left, so their order matters.
TEST(UserDirs, TheScreenshotFolderFallsBackInTurn) {
  const std::string home = FreshDir("user_dirs");
  std::map<std::string, std::string> vars = {{"HOME", home}};
  // Stands in for getenv, with nullptr for an unset name. Capturing vars by reference lets later
  // assignments show up in the next call.
  auto env = [&vars](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
  // Nothing: beside l.dat.
  EXPECT_EQ(app::ScreenshotDirectory(env, "/data"), "/data");
  // ~/Pictures once there is one.
  std::filesystem::create_directories(home + "/Pictures");
  // A pictures folder gets a rotorflug subfolder, whereas the /data fallback above is returned
  // unchanged.
  EXPECT_EQ(app::ScreenshotDirectory(env, "/data"), home + "/Pictures/rotorflug");
  // The desktop's own folder, in the config directory.
  std::filesystem::create_directories(home + "/.config");
  WriteFile(home + "/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  // Bilder is never created here, so a folder named by the file need not exist, unlike ~/Pictures.
  EXPECT_EQ(app::ScreenshotDirectory(env, "/data"), home + "/Bilder/rotorflug");
  // ... in $XDG_CONFIG_HOME when that is set.
  vars["XDG_CONFIG_HOME"] = home + "/elsewhere";
  // No user-dirs.dirs exists under elsewhere. The one in ~/.config still names Bilder, so getting
  // Pictures shows it is not tried as a second choice.
  EXPECT_EQ(app::ScreenshotDirectory(env, "/data"), home + "/Pictures/rotorflug");
  // The variable over all.
  vars["XDG_PICTURES_DIR"] = "/pics";
  EXPECT_EQ(app::ScreenshotDirectory(env, "/data"), "/pics/rotorflug");
}

}  // namespace
