// l.dat when things go wrong: a file that may not be written, one that is no
// file at all, a full disk, a program stopped or killed at any moment, and
// two copies writing at once. l.dat is always a complete table, the old one
// or a new one, and no entry a copy wrote is lost.
#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include "scenario_support.h"

namespace scenarios {
namespace {

// "Runtime error NNN at SSSS:OOOO." and nothing else on the console.
void ExpectFatalReport(const ChildResult& r, int code) {
  char head[32];
  std::snprintf(head, sizeof head, "Runtime error %03d at ", code);
  EXPECT_TRUE(
      std::regex_match(r.out, std::regex(std::string(head) + "[0-9A-F]{4}:[0-9A-F]{4}\\.\n")))
      << r.out;
  EXPECT_EQ(r.code, code) << r.err;
}

const std::string kNameKeys = "5500 type Neu\n6500 key Enter\n";

// l.dat's mode has no write bit. Played by whoever runs the tests (root too:
// the mode alone makes the file read-only) and by a user who may read the
// directory but not write l.dat: both get access denied, and l.dat stays.
class ReadOnlyTableTest : public ::testing::TestWithParam<bool> {};

TEST_P(ReadOnlyTableTest, EndsWithAccessDeniedAndStaysAsItWas) {
  const bool asPlayer = GetParam();
  const bool drop = asPlayer && geteuid() == 0;
  std::optional<PublicPlace> place;
  if (drop) {
    place.emplace();
    ASSERT_TRUE(fs::is_regular_file(place->program)) << "no copy of the program in /tmp";
  }
  Scenario s{DataDir("read_only", ShortLevels(), drop ? place->dir : Root())};
  s.script = GameOf50Points(kNameKeys);
  std::string old = TableBytes(OldRowsFor(1));
  fs::path table = s.dir / "l.dat";
  WriteBytes(table, old);
  chmod(table.c_str(), 0444);
  if (drop) {
    // The directory and the level files are the player's; l.dat is not.
    chmod(s.dir.c_str(), 0777);
    for (const std::string& f : kLevelFiles) chmod((s.dir / f).c_str(), 0666);
    ASSERT_EQ(chown(table.c_str(), kNobody, kNobody), 0);
  }
  s.trace = false;  // nobody may not write beside the directory
  std::vector<std::string> args = s.Args();
  chmod(s.ScriptPath().c_str(), 0644);

  ChildResult r = RunChild(
      args,
      [drop] {
        if (!drop) return;
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
          _exit(kCannotDropPrivileges);
        }
      },
      drop ? place->program : ProgramBinary());
  if (r.code == kCannotDropPrivileges) GTEST_SKIP() << "cannot run as an unprivileged user";
  ExpectFatalReport(r, 5);
  EXPECT_EQ(ReadBytes(table), old);
  struct stat st {};
  ASSERT_EQ(stat(table.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  // No copy of the table is left beside it.
  EXPECT_EQ(FilesIn(s.dir), LevelFilesAnd("l.dat"));
}

INSTANTIATE_TEST_SUITE_P(FileFault, ReadOnlyTableTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return std::string(p.param ? "AsAPlayer" : "AsWhoeverRunsTheTests");
                         });

// Runs the program and kills it when it has not ended after a minute of real
// time: a program that waits for ever fails the test instead of holding it up.
ChildResult RunOrKillAfterAMinute(const std::vector<std::string>& args) {
  Child c = Spawn(args);
  std::mutex m;
  std::condition_variable cv;
  bool ended = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, std::chrono::minutes(1), [&] { return ended; })) kill(c.pid, SIGKILL);
  });
  ChildResult r = Finish(c);
  {
    std::lock_guard<std::mutex> lock(m);
    ended = true;
  }
  cv.notify_one();
  watchdog.join();
  EXPECT_EQ(r.signal, 0) << "the program did not end";
  return r;
}

// Something that is no file, where a file is expected.
struct NotAFile {
  const char* what;
  std::function<void(const fs::path&)> make;
  fs::file_type type;  // what stays there
};

const std::vector<NotAFile> kNotFiles = {
    {"Fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, fs::file_type::fifo},
    {"Directory", [](const fs::path& p) { fs::create_directory(p); }, fs::file_type::directory},
    {"LinkToDevNull", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
     fs::file_type::character},
    {"LinkToDevZero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
     fs::file_type::character},
};

std::string NotAFileName(const ::testing::TestParamInfo<NotAFile>& p) {
  return p.param.what;
}

// l.dat that is no file fails as a protected one does: the game ends at the
// write with access denied, never waiting on a FIFO, and l.dat stays what it was.
class NotAFileTableTest : public ::testing::TestWithParam<NotAFile> {};

TEST_P(NotAFileTableTest, EndsWithAccessDeniedAndStaysAsItWas) {
  const NotAFile& p = GetParam();
  Scenario s{DataDir(std::string("table_") + p.what)};
  p.make(s.dir / "l.dat");
  s.script = GameOf50Points(kNameKeys);
  ChildResult r = RunOrKillAfterAMinute(s.Args());
  ExpectFatalReport(r, 5);
  EXPECT_EQ(fs::status(s.dir / "l.dat").type(), p.type);
  EXPECT_EQ(FilesIn(s.dir), LevelFilesAnd("l.dat"));
}

INSTANTIATE_TEST_SUITE_P(FileFault, NotAFileTableTest, ::testing::ValuesIn(kNotFiles),
                         NotAFileName);

// A level file that is no file does not open: the start-up screen's own line,
// and the program ends, never waiting on a FIFO.
class NotAFileLevelTest : public ::testing::TestWithParam<NotAFile> {};

TEST_P(NotAFileLevelTest, DoesNotOpenAtStartUp) {
  const NotAFile& p = GetParam();
  Scenario s{DataDir(std::string("level_") + p.what)};
  fs::path level = s.dir / "lev3.lev";
  fs::remove(level);
  p.make(level);
  s.script = "100 click\n500 click\n3000 click\n";
  ChildResult r = RunOrKillAfterAMinute(s.Args());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Fehler beim \xC3\x96"
            "ffnen von Leveldatei 3 aufgetreten!\n");
  EXPECT_EQ(Screens(s.Trace()), std::vector<std::string>{"startup"});
  EXPECT_EQ(fs::status(level).type(), p.type);
}

INSTANTIATE_TEST_SUITE_P(FileFault, NotAFileLevelTest, ::testing::ValuesIn(kNotFiles),
                         NotAFileName);

// A disk with room for nothing more: the write fails, the old table stays.
TEST(FileFault, FullDiskEndsWithDiskWriteErrorAndKeepsTheTable) {
  Scenario s{FreshDir("full_disk")};
  fs::path levels = DataDir("full_disk_levels");
  if (mount("tmpfs", s.dir.c_str(), "tmpfs", 0, "size=8k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs: " << std::strerror(errno);
  }
  struct Unmount {
    const fs::path& dir;
    ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
  } unmount{s.dir};
  // Short links take no block of their own: the table's block and a filler
  // use up the disk.
  for (const std::string& f : kLevelFiles) fs::create_symlink(levels / f, s.dir / f);
  std::string old = TableBytes(OldRowsFor(1));
  WriteBytes(s.dir / "l.dat", old);
  {
    int fd = open((s.dir / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    char block[512] = {};
    while (write(fd, block, sizeof block) > 0) {
    }
    close(fd);
  }
  s.script = GameOf50Points(kNameKeys);
  ChildResult r = s.Run();
  ExpectFatalReport(r, 101);
  EXPECT_EQ(ReadBytes(s.dir / "l.dat"), old);
  std::vector<std::string> names = LevelFilesAnd("filler");
  names.push_back("l.dat");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(FilesIn(s.dir), names);
}

// Files may grow to 30 bytes only: the new table breaks off halfway.
TEST(FileFault, FileSizeLimitEndsWithDiskWriteErrorAndKeepsTheTable) {
  Scenario s{DataDir("size_limit")};
  std::string old = TableBytes(OldRowsFor(1));
  WriteBytes(s.dir / "l.dat", old);
  s.script = GameOf50Points(kNameKeys);
  s.trace = false;  // the trace is a file as well
  ChildResult r = RunChild(s.Args(), [] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{30, 30};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  ExpectFatalReport(r, 101);
  EXPECT_EQ(ReadBytes(s.dir / "l.dat"), old);
  EXPECT_EQ(FilesIn(s.dir), LevelFilesAnd("l.dat"));
}

// Stopped by the time limit at moments before, during and after the name
// entry and the write: l.dat is the old table until the name is complete,
// the new one after, and nothing else is left in the directory.
TEST(Interrupted, StoppedAtTheTimeLimitLeavesOldOrNewTable) {
  std::string old = TableBytes(OldRowsFor(1));
  std::string fresh = TableBytes(WithEntry(OldRowsFor(1), 1, {"Neu", 50}));
  for (double t : {5.0, 5.55, 6.0, 6.45, 6.5, 6.51, 6.55, 6.6, 7.0, 8.0, 9.0}) {
    SCOPED_TRACE(t);
    Scenario s{DataDir("stopped")};
    WriteBytes(s.dir / "l.dat", old);
    s.script = GameOf50Points(kNameKeys);
    s.maxTime = t;
    ChildResult r = s.Run();
    std::string now = ReadBytes(s.dir / "l.dat");
    EXPECT_TRUE(now == old || now == fresh);
    if (t < 6.5) {
      EXPECT_EQ(now, old);
    }
    if (t >= 7.0) {
      EXPECT_EQ(now, fresh);
    }
    EXPECT_TRUE(r.code == 124 || r.code == 0) << r.code << r.err;
    EXPECT_EQ(FilesIn(s.dir), LevelFilesAnd("l.dat"));
  }
}

// Killed outright at moments spread over a whole run: l.dat is never missing
// and never partial.
TEST(Interrupted, KilledAtAnyMomentLeavesOldOrNewTable) {
  std::string old = TableBytes(OldRowsFor(1));
  std::string fresh = TableBytes(WithEntry(OldRowsFor(1), 1, {"Neu", 50}));
  Scenario s{DataDir("killed")};
  s.script = GameOf50Points(kNameKeys);
  s.trace = false;

  // How long one run takes on this machine, to spread the kills over it.
  WriteBytes(s.dir / "l.dat", old);
  auto start = std::chrono::steady_clock::now();
  ChildResult whole = s.Run();
  auto span = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(whole.code, 0) << whole.err;
  ASSERT_EQ(ReadBytes(s.dir / "l.dat"), fresh);

  int olds = 0, news = 0;
  constexpr int kKills = 40;
  for (int k = 0; k < kKills; ++k) {
    WriteBytes(s.dir / "l.dat", old);
    Child c = Spawn(s.Args());
    ASSERT_GT(c.pid, 0);
    std::this_thread::sleep_for(span * k / kKills);
    kill(c.pid, SIGKILL);
    Finish(c);
    std::string now = ReadBytes(s.dir / "l.dat");
    ASSERT_TRUE(now == old || now == fresh) << "kill " << k << ": " << now.size() << " bytes";
    (now == old ? olds : news)++;
    // A copy cut off by the kill may stay; the next run is not disturbed by it.
    for (const std::string& f : FilesIn(s.dir)) {
      if (f.rfind("l.dat", 0) == 0 && f != "l.dat") fs::remove(s.dir / f);
    }
  }
  EXPECT_GT(olds, 0);
}

// The number of a process that has ended.
pid_t EndedProcess() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return pid;
}

std::string Hex(long n) {
  char s[32];
  std::snprintf(s, sizeof s, "%lX", n);
  return s;
}

// Copies killed while they wrote left their unfinished tables and a lock
// file; a copy that runs now has a table of its own on the way. The next
// table written takes away what the ended copies left, and nothing else.
TEST(Interrupted, LeftoversOfEndedCopiesAreTakenAwayAtTheNextWrite) {
  Scenario s{DataDir("leftovers")};
  std::vector<Row> old = OldRowsFor(1);
  WriteBytes(s.dir / "l.dat", TableBytes(old));
  const std::string ended = Hex(EndedProcess()), running = Hex(getpid());
  const std::string part = TableBytes(old).substr(0, 20);
  struct Leftover {
    std::string name;
    bool takenAway;
  };
  const std::vector<Leftover> leftovers = {
      {"l.dat.new." + ended + ".0", true},
      {"l.dat.new." + ended + ".1F", true},
      {"l.dat.lock", true},
      {"l.dat.new." + running + ".0", false},  // a copy that runs
      {"l.dat.new.1.0", false},                // a process that always runs
      {"l.dat.new.", false},                   // names the game never makes
      {"l.dat.new." + ended, false},
      {"l.dat.new." + ended + ".0.old", false},
      {"l.dat.new.0" + ended + ".0", false},
      {"l.dat.new." + ended + ".a", false},
      {"l.dat.new.FFFFFFFFF.0", false},
      {"x.dat.new." + ended + ".0", false},
  };
  for (const Leftover& l : leftovers) WriteBytes(s.dir / l.name, part);
  // Not a file of its own, or one with the read-only attribute: kept.
  const std::string link = "l.dat.new." + ended + ".2", readOnly = "l.dat.new." + ended + ".3",
                    directory = "l.dat.new." + ended + ".4";
  fs::create_symlink("lev1.lev", s.dir / link);
  WriteBytes(s.dir / readOnly, part);
  chmod((s.dir / readOnly).c_str(), 0444);
  fs::create_directory(s.dir / directory);

  s.script = GameOf50Points(kNameKeys);
  ChildResult r = s.Run();
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(ReadBytes(s.dir / "l.dat"), TableBytes(WithEntry(old, 1, {"Neu", 50})));
  std::vector<std::string> kept = LevelFilesAnd("l.dat");
  for (const Leftover& l : leftovers) {
    if (!l.takenAway) kept.push_back(l.name);
  }
  kept.insert(kept.end(), {link, readOnly, directory});
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(FilesIn(s.dir), kept);
  EXPECT_EQ(ReadBytes(s.dir / ("l.dat.new." + running + ".0")), part);
}

// Two copies of the game on one directory at the same moment, each typing
// its own name: both end normally, and l.dat holds both names, the one
// written second below the first (equal scores rank below).
TEST(Concurrent, TwoCopiesLeaveOneCompleteTable) {
  std::vector<Row> old = OldRowsFor(1);
  Row anna{"Anna", 50}, bernd{"Bernd", 50};
  std::set<std::string> possible = {TableBytes(WithEntry(WithEntry(old, 1, anna), 2, bernd)),
                                    TableBytes(WithEntry(WithEntry(old, 1, bernd), 2, anna))};
  fs::path dir = DataDir("concurrent");
  Scenario a{dir}, b{dir};
  a.script = GameOf50Points("5500 type Anna\n6500 key Enter\n");
  b.script = GameOf50Points("5500 type Bernd\n6500 key Enter\n");
  a.trace = b.trace = false;
  WriteBytes(a.ScriptPath(), a.script);
  std::vector<std::string> argsA = a.Args();
  fs::path scriptB = dir.parent_path() / "concurrent_b.script";
  WriteBytes(scriptB, b.script);
  std::vector<std::string> argsB = argsA;
  for (std::string& arg : argsB) {
    if (arg == a.ScriptPath().string()) arg = scriptB.string();
  }
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    WriteBytes(dir / "l.dat", TableBytes(old));
    Child ca = Spawn(argsA);
    Child cb = Spawn(argsB);
    ChildResult ra = Finish(ca);
    ChildResult rb = Finish(cb);
    EXPECT_EQ(ra.code, 0) << ra.out << ra.err;
    EXPECT_EQ(rb.code, 0) << rb.out << rb.err;
    EXPECT_EQ(ra.out + rb.out, "");
    EXPECT_EQ(possible.count(ReadBytes(dir / "l.dat")), 1u);
    EXPECT_EQ(FilesIn(dir), LevelFilesAnd("l.dat"));
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace scenarios
