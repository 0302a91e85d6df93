// Where the level files are read and l.dat is kept: --data-dir, beside the
// program, or an installed copy's share directory with l.dat in the player's
// data directory.
#include "app/data_location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "app_test_support.h"

namespace {

namespace fs = std::filesystem;
using rotorflug::testing::FreshDir;
using rotorflug::testing::WriteFile;

// Each file holds the single byte x: these tests need the level files to exist, not to be
// playable. The directory is made first because writing a file does not create it. A count of 5
// leaves the set one short.
void PutLevels(const fs::path& dir, int count = 6) {
  fs::create_directories(dir);
  for (int n = 1; n <= count; ++n) WriteFile(dir / ("lev" + std::to_string(n) + ".lev"), "x");
}

// The lambda keeps its own copy of the map, so the pointers it hands out stay good while it lives,
// even when the caller's map was a temporary. A name not in the map gives null, as getenv does.
app::Environment EnvOf(const std::map<std::string, std::string>& vars) {
  return [vars](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

// Relative to the program's directory: from prefix/bin it leads to prefix/share/rotorflug.
constexpr const char* kInstalled = "../share/rotorflug";

TEST(DataLocation, ThePlacesInTheirOrder) {
  fs::path root = FreshDir("places");
  fs::path portable = root / "portable";
  PutLevels(portable);
  // This is root/share/rotorflug, where kInstalled leads from portable, so both places hold a full
  // set and the first case tests which one wins.
  PutLevels(portable / "../share/rotorflug");  // beside the program comes first
  fs::path prefix = root / "prefix";
  // bin gets no level files, so the installed cases must find theirs in share.
  fs::create_directories(prefix / "bin");
  PutLevels(prefix / "share/rotorflug");
  fs::path partial = root / "partial";
  // Five of the six files in both places: neither set counts, and the last case expects the
  // program's own path with levelsFound false.
  PutLevels(partial / "bin", 5);
  PutLevels(partial / "share/rotorflug", 5);
  const std::string installedExe = (prefix / "bin/rotorflug").string();
  const std::string shared = (prefix / "share/rotorflug").string();

  // The last three fields are the expected results. The final part of programPath is just a file
  // name: /x/rotorflug/rotorflug places the data in /x/rotorflug. readOnlyLevels is empty when no
  // separate directory supplies the levels.
  struct Case {
    const char* what;
    std::string exe;
    std::map<std::string, std::string> env;
    std::string programPath;
    std::string readOnlyLevels;
    bool found;
  } cases[] = {
      {"portable copy",
       (portable / "rotorflug").string(),
       {{"HOME", "/home/p"}},
       (portable / "rotorflug").string(),
       "",
       true},
      {"installed, XDG_DATA_HOME",
       installedExe,
       {{"HOME", "/home/p"}, {"XDG_DATA_HOME", "/x"}},
       "/x/rotorflug/rotorflug",
       shared,
       true},
      {"installed, HOME only",
       installedExe,
       {{"HOME", "/home/p"}},
       "/home/p/.local/share/rotorflug/rotorflug",
       shared,
       true},
      {"installed, a relative XDG_DATA_HOME is passed over",
       installedExe,
       {{"HOME", "/home/p/"}, {"XDG_DATA_HOME", "data"}},
       "/home/p/.local/share/rotorflug/rotorflug",
       shared,
       true},
      {"five levels in each place",
       (partial / "bin/rotorflug").string(),
       {{"HOME", "/home/p"}},
       (partial / "bin/rotorflug").string(),
       "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app::DataPlace place;
    std::string error;
    // Success is expected in the fifth case too, since missing levels are reported through
    // levelsFound and not as an error. A failed ASSERT ends the whole test, so the cases after it
    // would not run.
    ASSERT_TRUE(app::FindDataPlace(std::nullopt, c.exe, kInstalled, EnvOf(c.env), place, error))
        << error;
    EXPECT_EQ(place.programPath, c.programPath);
    EXPECT_EQ(place.readOnlyLevels, c.readOnlyLevels);
    EXPECT_EQ(place.levelsFound, c.found);
  }
}

TEST(DataLocation, AnInstalledCopyWithoutAHomePlaysWithATableNotKept) {
  fs::path prefix = FreshDir("homeless");
  fs::create_directories(prefix / "bin");
  PutLevels(prefix / "share/rotorflug");
  app::DataPlace place;
  std::string error;
  // With no HOME and a relative XDG_DATA_HOME there is no place for the table, yet the call
  // succeeds and the levels in share are found.
  EXPECT_TRUE(app::FindDataPlace(std::nullopt, (prefix / "bin/rotorflug").string(), kInstalled,
                                 EnvOf({{"XDG_DATA_HOME", "relative"}}), place, error));
  EXPECT_TRUE(place.homeless);
  EXPECT_TRUE(place.levelsFound);
  EXPECT_EQ(app::WhyTheTableCannotBeKept(place),
            "HOME is not set (--data-dir DIR gives a place for it)");
}

TEST(DataLocation, DataDirIsTheOnlyPlaceWhenGiven) {
  fs::path root = FreshDir("data_dir");
  // A full set beside the program and none in the given directory: levelsFound would turn true if
  // the search went on past --data-dir.
  PutLevels(root / "bin");
  fs::path given = root / "given";
  fs::create_directories(given);
  const std::string exe = (root / "bin/rotorflug").string();
  app::DataPlace place;
  std::string error;
  ASSERT_TRUE(app::FindDataPlace(given.string(), exe, kInstalled, EnvOf({}), place, error));
  EXPECT_EQ(place.programPath, (given / "rotorflug").string());
  EXPECT_EQ(place.readOnlyLevels, "");
  EXPECT_FALSE(place.levelsFound);  // the levels beside the program are not looked at
  EXPECT_EQ(app::MissingLevelsLine(place),
            "no complete set of level files (lev1.lev to lev6.lev) in " + given.string() +
                " (--data-dir)");

  EXPECT_FALSE(
      app::FindDataPlace((root / "none").string(), exe, kInstalled, EnvOf({}), place, error));
  EXPECT_EQ(error, "--data-dir " + (root / "none").string() + ": No such file or directory");
  // lev1.lev exists, written by PutLevels above, so this reaches the second kind of error: a path
  // that is there but is a file.
  EXPECT_FALSE(app::FindDataPlace((root / "bin/lev1.lev").string(), exe, kInstalled, EnvOf({}),
                                  place, error));
  EXPECT_EQ(error, "--data-dir " + (root / "bin/lev1.lev").string() + ": not a directory");
}

TEST(DataLocation, TheMissingLevelsLineNamesEveryDirectorySearched) {
  fs::path prefix = FreshDir("missing");
  fs::create_directories(prefix / "bin");
  app::DataPlace place;
  std::string error;
  // Neither directory holds a level and share is not even created; the call still succeeds, and
  // the line lists both in the order of the search, with the ".." of kInstalled resolved.
  ASSERT_TRUE(app::FindDataPlace(std::nullopt, (prefix / "bin/rotorflug").string(), kInstalled,
                                 EnvOf({}), place, error));
  EXPECT_FALSE(place.levelsFound);
  EXPECT_EQ(app::MissingLevelsLine(place),
            "no complete set of level files (lev1.lev to lev6.lev) in " +
                (prefix / "bin").string() + " or in " + (prefix / "share/rotorflug").string() +
                "; --data-dir DIR names the directory that holds them");
}

}  // namespace
