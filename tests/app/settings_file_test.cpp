// The settings file: every key read, a bad line warned about by file and
// line with its default kept, a missing or unreadable file, the window's size
// written back without touching the player's other lines, an unwritable
// config directory, and the command line over the file.
#include "app/settings_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/desktop_settings.h"
#include "app_test_support.h"

namespace {

namespace fs = std::filesystem;
using rotorflug::testing::FreshDir;
using rotorflug::testing::ReadFile;
using rotorflug::testing::WriteFile;

// A short list in place of the desktop's key table, so that the tests decide which names are
// valid. The match is exact, including upper and lower case.
bool KnownKey(const std::string& name) {
  static const std::set<std::string> keys = {"Left",     "Right", "Left Ctrl",
                                             "Left Alt", "A",     "Space"};
  return keys.count(name) > 0;
}

app::HostSettings Read(const std::string& path, std::vector<std::string>& warnings) {
  return app::ReadSettings(path, KnownKey, warnings);
}

TEST(SettingsFile, EveryKeyIsRead) {
  std::string path = FreshDir("settings_keys") + "/rotorflug.conf";
  WriteFile(path,
            "# comment\n"
            "; another\n"
            "[window]\n"
            "scale = 4\n"
            "fullscreen = yes\n"
            "integer-scale = true\n"
            "  pause-on-focus-loss = off   ; inline comment\n"
            "width=1280\n"
            "height : 1024\r\n"
            "[sound]\n"
            "mute = 1\n"
            "volume = 0\n"
            "[joystick-keys]\n"
            "left = A\n"
            "right = Space\n"
            "button-1 = Left Alt\n"
            "button-2 = Left Ctrl\n"
            "[game]\n"
            "language = en");  // no newline at the end
  std::vector<std::string> warnings;
  app::HostSettings s = Read(path, warnings);
  EXPECT_EQ(warnings, std::vector<std::string>{});
  EXPECT_EQ(s.scale, 4);
  EXPECT_EQ(s.fullscreen, true);
  EXPECT_EQ(s.integerScale, true);
  EXPECT_EQ(s.pauseOnFocusLoss, false);
  EXPECT_EQ(s.width, 1280);
  EXPECT_EQ(s.height, 1024);
  EXPECT_EQ(s.mute, true);
  EXPECT_EQ(s.volume, 0);
  EXPECT_EQ(s.stickLeft, "A");
  EXPECT_EQ(s.stickRight, "Space");
  EXPECT_EQ(s.button1, "Left Alt");
  EXPECT_EQ(s.button2, "Left Ctrl");
  EXPECT_EQ(s.language, "en");
}

TEST(SettingsFile, SwitchWords) {
  std::string path = FreshDir("settings_switch") + "/rotorflug.conf";
  // Naming std::pair in the first entry fixes the element type for the plain braces after it.
  // Upper and lower case count the same.
  for (auto [word, value] : {std::pair{"yes", true},
                             {"YES", true},
                             {"true", true},
                             {"on", true},
                             {"1", true},
                             {"no", false},
                             {"False", false},
                             {"off", false},
                             {"0", false}}) {
    WriteFile(path, std::string("[sound]\nmute = ") + word + "\n");
    std::vector<std::string> warnings;
    EXPECT_EQ(Read(path, warnings).mute, value) << word;
    EXPECT_TRUE(warnings.empty()) << word;
  }
}

// Each bad line between two good ones: one warning naming FILE:LINE, the
// setting at its default, the good lines around it still read.
TEST(SettingsFile, ABadLineWarnsByFileAndLineAndKeepsTheDefault) {
  std::string path = FreshDir("settings_bad") + "/rotorflug.conf";
  struct Case {
    std::string lines;  // lines 3 and 4: a section and the bad line
    std::string warning;
  } cases[] = {
      {"[window]\nscale = 0", "4: scale must be a whole number from 1 to 16, not \"0\""},
      {"[window]\nscale = 3x", "4: scale must be a whole number from 1 to 16, not \"3x\""},
      {"[window]\nscale =", "4: scale must be a whole number from 1 to 16, not \"\""},
      {"[window]\nwidth = 99", "4: width must be a whole number from 100 to 16384, not \"99\""},
      {"[sound]\nvolume = 101", "4: volume must be a whole number from 0 to 100, not \"101\""},
      {"[sound]\nvolume = -1", "4: volume must be a whole number from 0 to 100, not \"-1\""},
      {"[window]\nfullscreen = maybe", "4: fullscreen must be yes or no, not \"maybe\""},
      {"[joystick-keys]\nleft = Joystick",
       "4: left must be a key name such as Left or Keypad 4, not \"Joystick\""},
      {"[game]\nlanguage = fr", "4: language must be a language code (de, en), not \"fr\""},
      {"[game]\nlanguage = English",
       "4: language must be a language code (de, en), not \"English\""},
      {"[window]\nlanguage = en", "4: unknown setting language in [window]"},
      {"[window]\ncolour = red", "4: unknown setting colour in [window]"},
      {"[screen]\nscale = 2", "4: unknown setting scale in [screen]"},
      {"[window]\nscale 2", "4: not a setting (NAME = VALUE) nor a [section]; line skipped"},
      {"[window]\n[sound", "4: not a setting (NAME = VALUE) nor a [section]; line skipped"},
      {"[window]\nscale = " + std::string(300, '2'),
       "4: not a setting (NAME = VALUE) nor a [section]; line skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    WriteFile(path, "[sound]\nmute = yes\n" + c.lines + "\n[sound]\nvolume = 40\n");
    std::vector<std::string> warnings;
    app::HostSettings s = Read(path, warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              path + ":" + c.warning +
                  (c.warning.find("must be") != std::string::npos ? "; the default is used" : ""));
    EXPECT_EQ(s.mute, true);
    EXPECT_EQ(s.scale, std::nullopt);
    EXPECT_EQ(s.width, std::nullopt);
    EXPECT_EQ(s.fullscreen, std::nullopt);
    EXPECT_EQ(s.stickLeft, std::nullopt);
    EXPECT_EQ(s.language, std::nullopt);
    EXPECT_EQ(s.volume, c.lines.find("volume") != std::string::npos ? std::optional<int>(40)
                                                                    : std::optional<int>(40));
  }
}

TEST(SettingsFile, EveryBadLineIsWarnedAboutInItsOrder) {
  std::string path = FreshDir("settings_many") + "/rotorflug.conf";
  WriteFile(path, "[window\nscale = 2\nnothing\n[sound]\nvolume = loud\nmute\nmute = yes\n");
  std::vector<std::string> warnings;
  app::HostSettings s = Read(path, warnings);
  const std::string skipped = ": not a setting (NAME = VALUE) nor a [section]; line skipped";
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          path + ":1" + skipped,
                          path + ":2: unknown setting scale",
                          path + ":3" + skipped,
                          path + ":5: volume must be a whole number from 0 to 100, not "
                                 "\"loud\"; the default is used",
                          path + ":6" + skipped,
                      }));
  EXPECT_EQ(s.mute, true);
  EXPECT_EQ(s.scale, std::nullopt);  // before any section

  // A file of nothing but such lines: the first twenty are named.
  std::string junk;
  for (int i = 0; i < 1000; ++i) junk += "junk\n";
  WriteFile(path, junk + "[sound]\nvolume = 7\n");
  // The same vector is used again, and the warnings of the first part would spoil the count.
  warnings.clear();
  s = Read(path, warnings);
  EXPECT_EQ(warnings.size(), 20u);
  EXPECT_EQ(warnings.back(), path + ":20" + skipped);
  EXPECT_EQ(s.volume, 7);
}

TEST(SettingsFile, AMissingFileIsNoSettingsAndNoWarning) {
  std::vector<std::string> warnings;
  // The directory "none" does not exist either, so a missing parent is treated in the same way as
  // a missing file.
  app::HostSettings s = Read(FreshDir("settings_missing") + "/none/rotorflug.conf", warnings);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(s.scale, std::nullopt);
  EXPECT_EQ(s.volume, std::nullopt);
}

TEST(SettingsFile, AnUnreadableFileIsOneWarningAndNoSettings) {
  std::string dir = FreshDir("settings_unreadable");
  std::string path = dir + "/rotorflug.conf";
  // On Linux a directory can be opened for reading and fails only at the read itself, so checking
  // the open alone would miss this case.
  fs::create_directories(path);  // a directory where the file should be
  std::vector<std::string> warnings;
  app::HostSettings s = Read(path, warnings);
  EXPECT_EQ(warnings, std::vector<std::string>{"cannot read " + path + ": Is a directory"});
  EXPECT_EQ(s.scale, std::nullopt);

  // Far more than a settings file holds (a file named by mistake).
  std::string big = dir + "/big.conf";
  // 19 bytes of good settings and 71680 more make the file larger than 65536 bytes. The scale at
  // its start must not be used, because the file is refused as a whole.
  WriteFile(big, "[window]\nscale = 2\n" + std::string(70 * 1024, '#'));
  warnings.clear();
  s = Read(big, warnings);
  EXPECT_EQ(warnings, std::vector<std::string>{
                          big + ": larger than 64 KiB, so not a settings file; not read"});
  EXPECT_EQ(s.scale, std::nullopt);
}

TEST(SettingsFile, ThePathFollowsXdgConfigHome) {
  // Builds an environment of just these two variables, where null stands for unset. The inner
  // lambda copies the pointers, which lead to string literals and so stay valid.
  auto env = [](const char* config, const char* home) {
    return [=](const char* name) -> const char* {
      if (std::string(name) == "XDG_CONFIG_HOME") return config;
      if (std::string(name) == "HOME") return home;
      return nullptr;
    };
  };
  EXPECT_EQ(app::SettingsPath(env("/c", "/h")), "/c/rotorflug/rotorflug.conf");
  EXPECT_EQ(app::SettingsPath(env(nullptr, "/h")), "/h/.config/rotorflug/rotorflug.conf");
  // A relative XDG_CONFIG_HOME is passed over in favour of HOME, as a relative XDG_DATA_HOME is
  // for the data directory.
  EXPECT_EQ(app::SettingsPath(env("relative", "/h")), "/h/.config/rotorflug/rotorflug.conf");
  // An empty path is the answer when there is no place for the file; no error text goes with it.
  EXPECT_EQ(app::SettingsPath(env(nullptr, nullptr)), "");
}

TEST(SettingsFile, TheWindowSizeIsWrittenBackAndEveryOtherLineKept) {
  std::string dir = FreshDir("settings_save");
  std::string path = dir + "/rotorflug.conf";
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  } cases[] = {
      {"replaced where they are",
       "# mine\n[window]\nwidth = 960 ; old\nscale = 2\nheight=720\n[sound]\nvolume = 5\n",
       "# mine\n[window]\nwidth = 1280\nscale = 2\nheight = 1000\n[sound]\nvolume = 5\n"},
      {"added at the end, another section's width left alone", "[sound]\nwidth = 3\nvolume = 5",
       "[sound]\nwidth = 3\nvolume = 5\n\n[window]\nwidth = 1280\nheight = 1000\n"},
      {"the missing one added to its section", "[window]\nheight = 5\n; mine\n[sound]\n",
       "[window]\nheight = 1000\nwidth = 1280\n; mine\n[sound]\n"},
      {"into a section with no setting yet", "[window]\n\n[sound]\nmute = no\n",
       "[window]\nwidth = 1280\nheight = 1000\n\n[sound]\nmute = no\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(path, c.before);
    std::string error;
    ASSERT_TRUE(app::SaveWindowSize(path, 1280, 1000, error)) << error;
    EXPECT_EQ(ReadFile(path), c.after);
    std::vector<std::string> warnings;
    app::HostSettings s = Read(path, warnings);
    EXPECT_EQ(s.width, 1280);
    EXPECT_EQ(s.height, 1000);
  }
  // A size beyond what the file holds (a window over several screens) is
  // kept as the nearest one it holds, which reads back without a warning.
  const struct {
    int width, height, readWidth, readHeight;
  } sizes[] = {{20000, 50, 16384, 100}, {99, 16385, 100, 16384}, {100, 16384, 100, 16384}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.width);
    std::string error;
    ASSERT_TRUE(app::SaveWindowSize(path, size.width, size.height, error)) << error;
    std::vector<std::string> warnings;
    app::HostSettings s = Read(path, warnings);
    EXPECT_EQ(warnings, std::vector<std::string>{});
    EXPECT_EQ(s.width, size.readWidth);
    EXPECT_EQ(s.height, size.readHeight);
  }
  EXPECT_EQ(std::vector<std::string>{"rotorflug.conf"}, [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    return names;
  }());  // no temporary file left beside it

  // A file linked from elsewhere is changed where it is; the link stays.
  std::string kept = dir + "/dotfiles.conf";
  WriteFile(kept, "[sound]\nvolume = 5\n");
  std::string linked = dir + "/linked.conf";
  fs::create_symlink(kept, linked);
  std::string why;
  ASSERT_TRUE(app::SaveWindowSize(linked, 640, 480, why)) << why;
  EXPECT_TRUE(fs::is_symlink(linked));
  EXPECT_EQ(ReadFile(kept), "[sound]\nvolume = 5\n\n[window]\nwidth = 640\nheight = 480\n");

  // No file yet: the directories and the file are made.
  std::string fresh = dir + "/new/rotorflug/rotorflug.conf";
  std::string error;
  ASSERT_TRUE(app::SaveWindowSize(fresh, 960, 720, error)) << error;
  std::vector<std::string> warnings;
  app::HostSettings s = Read(fresh, warnings);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(s.width, 960);
  EXPECT_EQ(s.height, 720);
}

// The directory may not be written (as an unprivileged user, since root may
// write anything), or is a file: one error, the player's file as it was.
TEST(SettingsFile, AnUnwritableConfigDirectoryIsAnErrorAndKeepsTheFile) {
  std::string dir = FreshDir("settings_unwritable");
  std::string blocked = dir + "/blocked";
  fs::create_directories(blocked);
  std::string path = blocked + "/rotorflug.conf";
  // Written before the directory loses its write permission. With the modes set below, every user
  // can reach and read the file, but nobody except root can add or rename anything beside it.
  WriteFile(path, "[window]\nscale = 2\n");
  ::chmod(path.c_str(), 0644);
  ::chmod(blocked.c_str(), 0555);
  ::chmod(dir.c_str(), 0755);
  // The attempt runs in a child process because a process that has given up root cannot take it
  // back, and the tests after this one would run without it.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group has to go first: once the user id is changed, the process may no longer change its
    // group. 65534 is the usual id of the user nobody. Status 77 tells the parent that the change
    // was refused, and the parent then skips the test.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
    std::string error;
    // The child reports through its exit status alone: 0 only if saving failed with exactly the
    // expected text, otherwise 1. It leaves by _exit, so that it neither runs the exit handlers
    // nor flushes the buffers it inherited from the test program.
    bool saved = app::SaveWindowSize(path, 1280, 1000, error);
    ::_exit(!saved && error == "cannot write " + path + ": Permission denied" ? 0 : 1);
  }
  int status = 0;
  // Waiting also makes sure that the child's attempt is over before the file is looked at.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot drop to an unprivileged user";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // After this check the directory becomes writable again; without that, FreshDir could not empty
  // it in a later run by an ordinary user.
  EXPECT_EQ(ReadFile(path), "[window]\nscale = 2\n");
  ::chmod(blocked.c_str(), 0755);

  WriteFile(dir + "/file", "");
  std::string error;
  // Here saving already fails while the old contents are read, hence "cannot read" where the case
  // above has "cannot write". A parent that is a plain file must not be taken for a missing file,
  // which would simply be made.
  EXPECT_FALSE(app::SaveWindowSize(dir + "/file/rotorflug.conf", 1280, 1000, error));
  EXPECT_EQ(error, "cannot read " + dir + "/file/rotorflug.conf: Not a directory");
}

// A process id that is surely free: a child's that has ended and been reaped.
pid_t EndedProcess() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// Runs `what` in a child process, which ends with its answer (0 or 1); 2
// when it has not ended after a generous bound (it waits on something).
int InAChildWithin(const std::function<bool()>& what) {
  pid_t child = ::fork();
  if (child == 0) ::_exit(what() ? 0 : 1);
  int status = 0;
  for (int i = 0; i < 1000; ++i) {
    if (::waitpid(child, &status, WNOHANG) == child)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
    ::usleep(10'000);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return 2;
}

// A FIFO in the settings file's place, with no writer or with one that never
// ends, is no settings file: one warning, never a wait, and it is never
// replaced by the window's size.
TEST(SettingsFile, AFifoIsNeverWaitedOnNorReplaced) {
  std::string dir = FreshDir("settings_fifo");
  std::string path = dir + "/rotorflug.conf";
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  const std::string warning = path + ": not a regular file, so not a settings file; not read";
  struct Case {
    const char* what;
    bool writer;  // a writer holds the FIFO open and writes a line, never its end
  } cases[] = {{"no writer", false}, {"a writer that never ends", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int held = c.writer ? ::open(path.c_str(), O_RDWR | O_NONBLOCK) : -1;
    if (c.writer) {
      ASSERT_EQ(::write(held, "[window]\n", 9), 9);
    }
    EXPECT_EQ(InAChildWithin([&] {
                std::vector<std::string> warnings;
                app::HostSettings s = Read(path, warnings);
                return warnings == std::vector<std::string>{warning} && !s.scale;
              }),
              0);
    EXPECT_EQ(InAChildWithin([&] {
                std::string error;
                return !app::SaveWindowSize(path, 640, 480, error) && error == warning;
              }),
              0);
    if (held >= 0) ::close(held);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
}

// A link to a file not made yet (dotfiles set up before the first game)
// stays a link, and the file is made where it points; where that cannot be,
// the link is left alone with one error.
TEST(SettingsFile, ADanglingLinkStaysALink) {
  std::string dir = FreshDir("settings_dangling");
  struct Case {
    const char* what;
    std::string target;  // relative to the link's directory
    bool made;
  } cases[] = {
      {"into an existing directory", "dotfiles/rotorflug.conf", true},
      {"to a file beside it", "mine.conf", true},
      {"into a directory that does not exist", "gone/rotorflug.conf", false},
  };
  fs::create_directories(dir + "/dotfiles");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string link = dir + "/rotorflug.conf";
    fs::remove(link);
    fs::create_symlink(c.target, link);
    std::string error;
    EXPECT_EQ(app::SaveWindowSize(link, 800, 600, error), c.made) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), c.target);
    if (c.made) {
      std::vector<std::string> warnings;
      app::HostSettings s = Read(dir + "/" + c.target, warnings);
      EXPECT_EQ(s.width, 800);
      EXPECT_EQ(s.height, 600);
    } else {
      EXPECT_EQ(error, "cannot write " + link + ": it links to " + dir + "/" + c.target +
                           ", whose directory does not exist");
      EXPECT_FALSE(fs::exists(dir + "/gone"));
    }
  }
}

// The new text goes to a file of its own before it replaces the old one; a
// program killed meanwhile leaves that file behind, and the next write-back
// removes it once its maker has surely ended, also when the size it writes
// is there already. Anything else stays.
TEST(SettingsFile, WhatAKilledProgramLeftIsRemoved) {
  std::string dir = FreshDir("settings_leftovers");
  std::string path = dir + "/rotorflug.conf";
  const std::string ended = "rotorflug.conf.new." + std::to_string(EndedProcess()) + ".aB3xYz";
  const std::string running = "rotorflug.conf.new." + std::to_string(::getpid()) + ".aB3xYz";
  const std::vector<std::string> kept = {running, "rotorflug.conf.backup",
                                         "rotorflug.conf.new.1x.aB3xYz", "rotorflug.conf.old"};
  struct Case {
    const char* what;
    std::string before;
  } cases[] = {
      {"a new size", "[sound]\nvolume = 5\n"},
      {"the size it had", "[window]\nwidth = 640\nheight = 480\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(path, c.before);
    WriteFile(dir + "/" + ended, "[window]\nwidth = 1");
    for (const std::string& name : kept) WriteFile(dir + "/" + name, "mine");
    std::string error;
    ASSERT_TRUE(app::SaveWindowSize(path, 640, 480, error)) << error;
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename());
    std::set<std::string> want(kept.begin(), kept.end());
    want.insert("rotorflug.conf");
    EXPECT_EQ(names, want);
    for (const std::string& name : kept) EXPECT_EQ(ReadFile(dir + "/" + name), "mine") << name;
  }
}

// What the game writes back lands in the section it belongs to, however
// often it is written, and reads back as written.
TEST(SettingsFile, WrittenBackTwiceTheSettingsKeepOneSectionEach) {
  using app::SettingLine;
  const std::vector<SettingLine> size = app::WindowSizeLines(1280, 1000, 2);
  const std::vector<SettingLine> sound = {{"sound", "mute", "yes"}, {"sound", "volume", "40"}};
  struct Case {
    const char* what;
    std::string before;
    std::vector<SettingLine> written;
    std::string after;
    std::size_t warnings = 0;  // of the file as written: lines it had that cannot be read
  } cases[] = {
      {"the size beside the player's scale", "[window]\nscale = 2\n", size,
       "[window]\nscale = 2\nwidth = 1280\nheight = 1000\nsize-kept-at-scale = 2\n"},
      {"the sound into its own section, the window's left alone",
       "[window]\nscale = 2\n[sound]\nvolume = 5 ; mine\n", sound,
       "[window]\nscale = 2\n[sound]\nvolume = 40\nmute = yes\n"},
      {"a section the player wrote twice: the key replaced in both",
       "[window]\nwidth = 1\n[sound]\n[window]\nwidth = 2\nscale = 4\n", size,
       "[window]\nwidth = 1280\n[sound]\n[window]\nwidth = 1280\nscale = 4\nheight = 1000\n"
       "size-kept-at-scale = 2\n"},
      {"a header too long to be read opens no section", "[window]" + std::string(300, ';') + "\n",
       size,
       "[window]" + std::string(300, ';') +
           "\n\n[window]\nwidth = 1280\nheight = 1000\nsize-kept-at-scale = 2\n",
       1},
      {"a header with blanks in its brackets is another section", "[window ]\nwidth = 9\n", size,
       "[window ]\nwidth = 9\n\n[window]\nwidth = 1280\nheight = 1000\nsize-kept-at-scale = 2\n",
       1},
      {"no file yet", "", size,
       "# Rotorflug's window settings; rotorflug(6) lists them all.\n"
       "# The command line overrides them.\n[window]\nwidth = 1280\nheight = 1000\n"
       "size-kept-at-scale = 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string once = app::WithSettings(c.before, c.written, c.before.empty());
    EXPECT_EQ(once, c.after);
    EXPECT_EQ(app::WithSettings(once, c.written, false), once) << "written again";
    std::vector<std::string> warnings;
    app::HostSettings read = app::ParseSettings(once, "f", KnownKey, warnings);
    EXPECT_EQ(warnings.size(), c.warnings) << (warnings.empty() ? "" : warnings.front());
    if (c.written.front().name == "width") {
      EXPECT_EQ(read.width, std::optional<int>(1280));
    }
  }
}

// The scale and the size kept cannot fight: the one the player set last
// wins. A size is kept with the scale the file had; a scale changed since is
// newer. --windowed and --sound undo the file's full screen and mute.
TEST(SettingsFile, TheScaleOrTheSizeSetLastWinsAndTheFileCanBeUndone) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> args;
    int scale, width, height;
    bool fullscreen, mute;
  } cases[] = {
      {"the size kept at the file's scale",
       "[window]\nscale = 2\nwidth = 800\nheight = 700\n"
       "size-kept-at-scale = 2\n",
       {},
       2,
       800,
       700,
       false,
       false},
      {"the scale edited after the size was kept",
       "[window]\nscale = 4\nwidth = 800\nheight = 700\nsize-kept-at-scale = 2\n",
       {},
       4,
       0,
       0,
       false,
       false},
      {"a scale added after the size was kept at the default",
       "[window]\nwidth = 800\nheight = 700\nsize-kept-at-scale = 3\nscale = 5\n",
       {},
       5,
       0,
       0,
       false,
       false},
      {"a size kept by an older game, with no scale beside it",
       "[window]\nscale = 2\nwidth = 800\nheight = 700\n",
       {},
       2,
       800,
       700,
       false,
       false},
      {"--scale over both",
       "[window]\nwidth = 800\nheight = 700\n",
       {"--scale", "6"},
       6,
       0,
       0,
       false,
       false},
      {"full screen and mute from the file",
       "[window]\nfullscreen = yes\n[sound]\nmute = yes\n",
       {},
       3,
       0,
       0,
       true,
       true},
      {"--windowed and --sound undo them",
       "[window]\nfullscreen = yes\n[sound]\nmute = yes\n",
       {"--windowed", "--sound"},
       3,
       0,
       0,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> warnings;
    app::HostSettings file = app::ParseSettings(c.file, "f", KnownKey, warnings);
    EXPECT_EQ(warnings, std::vector<std::string>{});
    std::vector<const char*> argv = {"rotorflug"};
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    app::Options options;
    std::string error;
    ASSERT_TRUE(app::ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error))
        << error;
    desktop::DesktopOptions d = app::DesktopOptionsFor(options, file);
    EXPECT_EQ(d.scale, c.scale);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.fullscreen, c.fullscreen);
    EXPECT_EQ(d.mute, c.mute);
  }
}

TEST(SettingsFile, TheCommandLineOverridesTheFile) {
  // Each value is the opposite of what the command line gives further down, or a different number,
  // so the result shows which of the two was used.
  app::HostSettings file;
  file.scale = 2;
  file.fullscreen = false;
  file.integerScale = false;
  file.mute = false;
  file.pauseOnFocusLoss = true;
  app::Options none;
  desktop::DesktopOptions d = app::DesktopOptionsFor(none, file);
  EXPECT_EQ(d.scale, 2);
  EXPECT_FALSE(d.fullscreen);
  EXPECT_FALSE(d.integerScale);
  EXPECT_FALSE(d.mute);
  // Three names carry this one choice: pauseOnFocusLoss in the file, noPause on the command line,
  // with the opposite sense, and pauseWhenAway in the result.
  EXPECT_TRUE(d.pauseWhenAway);

  app::Options given;
  given.scale = 5;
  given.fullscreen = true;
  given.integerScale = true;
  given.mute = true;
  given.noPause = true;
  d = app::DesktopOptionsFor(given, file);
  EXPECT_EQ(d.scale, 5);
  EXPECT_TRUE(d.fullscreen);
  EXPECT_TRUE(d.integerScale);
  EXPECT_TRUE(d.mute);
  EXPECT_FALSE(d.pauseWhenAway);

  // Without the file the host's defaults hold.
  d = app::DesktopOptionsFor(none, app::HostSettings{});
  // Empty settings are also what a missing file gives, so these are the values for a player who
  // has none: three times the size, no stored width and full volume.
  EXPECT_EQ(d.scale, 3);
  EXPECT_EQ(d.width, 0);
  EXPECT_EQ(d.volume, 100);
  EXPECT_EQ(d.stickRight, desktop::kKeyRight);
  EXPECT_TRUE(d.pauseWhenAway);
}

TEST(SettingsFile, SizeVolumeAndKeysReachTheWindow) {
  app::HostSettings file;
  file.width = 1280;
  file.height = 1000;
  file.volume = 30;
  file.stickLeft = "Keypad 4";
  // The file holds key names as text and the window needs key codes. The lower-case "space" is
  // expected to give the same code as "Space".
  file.button2 = "space";
  app::Options none;
  desktop::DesktopOptions d = app::DesktopOptionsFor(none, file);
  EXPECT_EQ(d.width, 1280);
  EXPECT_EQ(d.height, 1000);
  EXPECT_EQ(d.volume, 30);
  EXPECT_EQ(d.stickLeft, desktop::KeyFromName("Keypad 4"));
  // The right direction and the first button are not set in the file, so they keep their default
  // keys next to the two that were changed.
  EXPECT_EQ(d.stickRight, desktop::kKeyRight);
  EXPECT_EQ(d.button1, desktop::kKeyLeftCtrl);
  EXPECT_EQ(d.button2, desktop::KeyFromName("Space"));
  EXPECT_TRUE(app::IsKeyName("Left Ctrl"));
  EXPECT_FALSE(app::IsKeyName("Joystick"));
  // --scale asks for a size: the last one is not used.
  app::Options scaled;
  scaled.scale = 2;
  d = app::DesktopOptionsFor(scaled, file);
  // 0 is the same value as when no size was ever stored, although the file still holds 1280.
  EXPECT_EQ(d.width, 0);
  EXPECT_EQ(d.scale, 2);
}

}  // namespace
