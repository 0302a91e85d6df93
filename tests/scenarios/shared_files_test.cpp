// l.dat where players share it and where the disk or another copy lets the
// game down: a table in a directory of all players stays theirs, a failed
// sync is a failed write, a link stays a link, a lock that cannot be one is
// not followed, and a lock another copy keeps is given up or left on a stop.
// Each failure keeps the old table and says which file failed and why.
#include <sys/file.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "scenario_support.h"

namespace scenarios {
namespace {

std::string GameNamed(const std::string& name) {
  return GameOf50Points("5500 type " + name + "\n6500 key Enter\n");
}

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Two players, each with a game to an entry, on one table of all players:
// the table keeps its mode, and the second player's game finds it writable.
class SharedTableTest : public ::testing::TestWithParam<mode_t> {};

TEST_P(SharedTableTest, EveryPlayersEntryIsKept) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play as two users";
  PublicPlace place;
  ASSERT_TRUE(fs::is_regular_file(place.program));
  fs::path dir = DataDir("shared", ShortLevels(), place.dir);
  chmod(dir.c_str(), GetParam());
  for (const auto& e : fs::directory_iterator(dir)) chmod(e.path().c_str(), 0644);
  const std::vector<Row> old = OldRowsFor(1);
  WriteBytes(dir / "l.dat", TableBytes(old));
  chmod((dir / "l.dat").c_str(), 0666);

  int turn = 0;
  for (auto [uid, name] : {std::pair{kNobody, "Anna"}, std::pair{kDaemon, "Bernd"}}) {
    SCOPED_TRACE(name);
    Scenario s{dir};
    s.script = GameNamed(name);
    s.trace = false;
    fs::path script = place.dir / ("game" + std::to_string(turn++) + ".script");
    WriteBytes(script, s.script);
    chmod(script.c_str(), 0644);
    std::vector<std::string> args = s.Args();
    for (std::string& a : args) {
      if (a == s.ScriptPath().string()) a = script.string();
    }
    ChildResult r = RunChild(args, AsUser(uid), place.program);
    if (r.code == kCannotDropPrivileges) GTEST_SKIP() << "cannot run as another user";
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(ModeOf(dir / "l.dat"), 0666u);
  }
  EXPECT_EQ(ReadBytes(dir / "l.dat"),
            TableBytes(WithEntry(WithEntry(old, 1, {"Anna", 50}), 2, {"Bernd", 50})));
  EXPECT_EQ(FilesIn(dir), LevelFilesAnd("l.dat"));
}

INSTANTIATE_TEST_SUITE_P(Directory, SharedTableTest, ::testing::Values(0777, 01777),
                         [](const ::testing::TestParamInfo<mode_t>& p) {
                           return std::string(p.param == 0777 ? "OpenToAll" : "Sticky");
                         });

// The disk says it has not written what was synced: the game reports a write
// error as it does for a full disk, and the old table stays.
class FailedSyncTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FailedSyncTest, IsAWriteErrorAndKeepsTheTable) {
  Scenario s{DataDir("failed_sync")};
  const std::string old = TableBytes(OldRowsFor(1));
  WriteBytes(s.dir / "l.dat", old);
  s.script = GameNamed("Neu");
  s.trace = false;
  const std::string error = GetParam();
  ChildResult r = RunChild(s.Args(), [error] {
    setenv("LD_PRELOAD", ROTORFLUG_FAULTS_LIBRARY, 1);
    setenv("ROTORFLUG_FAULT_FSYNC", error.c_str(), 1);
    setenv("ROTORFLUG_FAULT_PATH", "l.dat", 1);
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
  });
  EXPECT_EQ(r.code, 101) << r.out << r.err;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("^Runtime error 101 at "))) << r.out;
  EXPECT_EQ(ReadBytes(s.dir / "l.dat"), old);
  EXPECT_EQ(FilesIn(s.dir), LevelFilesAnd("l.dat"));
  const std::string reason = error == "EIO" ? "Input/output error" : "Disk quota exceeded";
  EXPECT_TRUE(std::regex_search(r.err, std::regex("^rotorflug: .*/l\\.dat\\.new\\.[0-9A-F.]+: " +
                                                  reason + " \\(the high-score table is kept")))
      << r.err;
}

INSTANTIATE_TEST_SUITE_P(FileFault, FailedSyncTest, ::testing::Values("EIO", "EDQUOT"));

// l.dat as a link to a table kept elsewhere: the table there gets the entry,
// and the link stays.
TEST(SharedFiles, ATableBehindALinkIsWrittenThereAndTheLinkStays) {
  Scenario s{DataDir("table_link")};
  fs::path elsewhere = FreshDir("table_link_target");
  const std::vector<Row> old = OldRowsFor(1);
  WriteBytes(elsewhere / "table.dat", TableBytes(old));
  fs::create_symlink(elsewhere / "table.dat", s.dir / "l.dat");
  s.script = GameNamed("Neu");
  ChildResult r = s.Run();
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(fs::is_symlink(s.dir / "l.dat"));
  EXPECT_EQ(ReadBytes(elsewhere / "table.dat"), TableBytes(WithEntry(old, 1, {"Neu", 50})));
  EXPECT_EQ(FilesIn(elsewhere), std::vector<std::string>{"table.dat"});
}

// A lock that cannot be one is not used, and never followed: the table is
// written all the same, and one line says so.
TEST(SharedFiles, ALockThatIsNoFileIsNotFollowedAndTheTableIsWritten) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& lock, const fs::path& planted)> make;
  } cases[] = {
      {"a link",
       [](const fs::path& lock, const fs::path& planted) { fs::create_symlink(planted, lock); }},
      {"a directory", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s{DataDir("odd_lock")};
    fs::path planted = FreshDir("odd_lock_planted") / "created_by_the_game";
    c.make(s.dir / "l.dat.lock", planted);
    const std::vector<Row> old = OldRowsFor(1);
    WriteBytes(s.dir / "l.dat", TableBytes(old));
    s.script = GameNamed("Neu");
    ChildResult r = s.Run();
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_FALSE(fs::exists(planted));
    EXPECT_EQ(ReadBytes(s.dir / "l.dat"), TableBytes(WithEntry(old, 1, {"Neu", 50})));
    EXPECT_TRUE(std::regex_search(
        r.err,
        std::regex("rotorflug: .*l\\.dat\\.lock: .*; the table is written without the lock")))
        << r.err;
  }
}

// Another process keeps the lock: the game gives up after a few seconds with
// one line, or ends at once on a stop signal, and the old table stays.
TEST(SharedFiles, ALockKeptByAnotherCopyIsGivenUpOrLeftOnAStop) {
  for (int stop : {0, SIGTERM, SIGINT}) {
    SCOPED_TRACE(stop);
    Scenario s{DataDir("kept_lock")};
    const std::string old = TableBytes(OldRowsFor(1));
    WriteBytes(s.dir / "l.dat", old);
    int lock = open((s.dir / "l.dat.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    s.script = GameNamed("Neu");
    s.maxTime = 3600;
    // A game that waits for good ends by the alarm, and fails the test.
    Child child = Spawn(s.Args(), [] { alarm(60); });
    if (stop != 0) {
      // Once the game waits: the name is typed by 6.5 s of virtual time,
      // which passes in well under a second headless.
      for (int i = 0; i < 200 && !fs::exists(s.TracePath()); ++i) usleep(10'000);
      usleep(300'000);
      kill(child.pid, stop);
    }
    ChildResult r = Finish(child);
    close(lock);
    EXPECT_EQ(ReadBytes(s.dir / "l.dat"), old);
    if (stop == 0) {
      EXPECT_EQ(r.code, 5) << r.out << r.err;
      EXPECT_TRUE(std::regex_search(
          r.err, std::regex("rotorflug: .*l\\.dat\\.lock: another copy of the game has held it")))
          << r.err;
    } else {
      EXPECT_EQ(r.code, 128 + stop) << r.out << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
}

}  // namespace
}  // namespace scenarios
