// An installed copy as a player has it: installed into a prefix that is then
// read-only, started from another directory with its home and XDG
// directories in temporary folders, played to a high-score entry. The table
// lands in the player's data directory and nothing under the prefix changes,
// also when root (who ignores the read-only bits) plays.
#include <grp.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "scenarios/scenario_support.h"

namespace scenarios {
namespace {

// Every file and directory under `root` with its size and modification time.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    lstat(e.path().c_str(), &st);
    entries[e.path().string()] = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) +
                                 " " + std::to_string(st.st_mtim.tv_sec) + "." +
                                 std::to_string(st.st_mtim.tv_nsec);
  }
  return entries;
}

// No write bit left anywhere; programs stay programs.
void MakeReadOnly(const fs::path& root) {
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    if (lstat(e.path().c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
      chmod(e.path().c_str(), st.st_mode & 0555);
    }
  }
  chmod(root.c_str(), 0555);
}

// A directory in /tmp that another user can reach, removed at the end.
struct Place {
  fs::path dir;
  Place() {
    char name[] = "/tmp/rotorflug_install_XXXXXX";
    if (mkdtemp(name)) dir = name;
    chmod(dir.c_str(), 0755);
  }
  ~Place() {
    if (dir.empty()) return;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      if (e.is_directory() && !e.is_symlink()) chmod(e.path().c_str(), 0755);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

struct Player {
  const char* who;
  bool nobody;       // played as the unprivileged user nobody (only when the test runs as root)
  bool xdgDataHome;  // XDG_DATA_HOME set; otherwise the default under HOME
};

// This build installed into `prefix`, made read-only; the program's path.
std::string Install(const fs::path& prefix) {
  ChildResult install = RunChild({"--install", ROTORFLUG_BUILD_DIR, "--prefix", prefix.string()},
                                 nullptr, ROTORFLUG_CMAKE);
  EXPECT_EQ(install.code, 0) << install.out << install.err;
  EXPECT_TRUE(fs::is_regular_file(prefix / "share" / "rotorflug" / "lev6.lev"));
  MakeReadOnly(prefix);
  return (prefix / "bin" / "rotorflug").string();
}

TEST(InstalledCopy, PlaysFromAReadOnlyPrefixAndKeepsTheTableInTheDataHome) {
  Place place;
  ASSERT_FALSE(place.dir.empty());
  const fs::path prefix = place.dir / "prefix";
  const std::string program = Install(prefix);
  ASSERT_FALSE(HasFailure());
  const auto before = Snapshot(prefix);

  const bool root = geteuid() == 0;
  // The autopilot's game, recorded as the PC received it: replayed, it is a
  // scripted game that wins all six levels and enters its name in the table.
  const fs::path script = place.dir / "game.txt";
  ChildResult demo =
      RunChild({"--headless", "--autopilot", "--record", script.string()}, nullptr, program);
  ASSERT_EQ(demo.code, 0) << demo.err;
  // Its input alone, without the recording's header: a script that plays
  // from the installed copy's own files, as a player's game does.
  std::istringstream recorded(ReadBytes(script));
  std::string input;
  for (std::string line; std::getline(recorded, line);) {
    if (line.rfind("#:", 0) != 0) input += line + "\n";
  }
  WriteBytes(script, input);
  chmod(script.c_str(), 0644);

  // Root plays as nobody the second time, for whom the read-only bits hold.
  for (const Player& p : {Player{"the user, XDG_DATA_HOME", false, true},
                          root ? Player{"nobody, HOME only", true, false}
                               : Player{"the user, HOME only", false, false}}) {
    SCOPED_TRACE(p.who);
    const fs::path home = place.dir / (std::string("home_") + (p.nobody ? "nobody" : "user") +
                                       (p.xdgDataHome ? "_xdg" : ""));
    const fs::path elsewhere = home / "elsewhere";
    fs::create_directories(elsewhere);
    for (const fs::path& d : {home, elsewhere}) {
      if (p.nobody) {
        ASSERT_EQ(chown(d.c_str(), kNobody, kNobody), 0);
      }
    }
    const fs::path data = p.xdgDataHome ? home / "data" : home / ".local" / "share";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    if (p.xdgDataHome) {
      setenv("XDG_DATA_HOME", data.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }

    ChildResult r = RunChild(
        {"--headless", "--script", script.string()},
        [&] {
          if (chdir(elsewhere.c_str()) != 0) _exit(kCannotDropPrivileges);
          if (p.nobody &&
              (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            _exit(kCannotDropPrivileges);
          }
        },
        program);
    if (r.code == kCannotDropPrivileges) GTEST_SKIP() << "cannot run as an unprivileged user";
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const std::string table = ReadBytes(data / "rotorflug" / "l.dat");
    EXPECT_EQ(table.size(), 60u);
    EXPECT_NE(table, TableBytes(BuiltInRows()));  // a new entry
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(Snapshot(prefix), before);
  }
}

// A data home that cannot hold the table, or none: the levels are found all
// the same, and one line at the start says that the table will not be kept.
TEST(InstalledCopy, ABrokenDataHomeFindsTheLevelsAndSaysOnceThatTheTableIsNotKept) {
  Place place;
  ASSERT_FALSE(place.dir.empty());
  const std::string program = Install(place.dir / "prefix");
  ASSERT_FALSE(HasFailure());
  const fs::path file = place.dir / "a_file";
  WriteBytes(file, "x");
  std::string longPath = place.dir.string();
  while (longPath.size() < 5000) longPath += "/abcdefghij";
  const fs::path script = place.dir / "leave.txt";
  WriteBytes(script, "100 key Esc\n");  // Esc at the start-up prompt ends the program
  struct Case {
    const char* what;
    std::optional<std::string> xdg;
    bool home;
    const char* reason;
  } cases[] = {
      {"/dev/null", "/dev/null", true, "Not a directory"},
      {"a regular file", file.string(), true, "Not a directory"},
      {"longer than a path may be", longPath, true, "File name too long"},
      {"no HOME", std::nullopt, false, "HOME is not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.xdg) {
      setenv("XDG_DATA_HOME", c.xdg->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    if (c.home) {
      setenv("HOME", place.dir.c_str(), 1);
    } else {
      unsetenv("HOME");
    }
    setenv("XDG_CONFIG_HOME", (place.dir / "config").c_str(), 1);
    ChildResult r = RunChild({"--headless", "--script", script.string()}, nullptr, program);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Fehler"), std::string::npos) << r.out;
    const std::string line = "rotorflug: the high-score table will not be kept: ";
    EXPECT_EQ(r.err.rfind(line, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find(line, 1), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace scenarios
