// rotorflug-level as a level author meets it: the faults it names and the
// round trip from the text form through the game's file and back.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "autopilot/level_text.h"
#include "hosts/common/printable.h"
#include "hosts/common/script.h"

namespace {

namespace fs = std::filesystem;

// The three parent_path calls climb from tests/levels/level_tool_test.cpp through tests/levels and
// tests to the root of the source tree, where levels lies. __FILE__ is the path the compiler was
// given, so a relative one holds only from the directory it was relative to.
const fs::path kLevelsDir = fs::path(__FILE__).parent_path().parent_path().parent_path() / "levels";

// code is -1 when the process could not be started or waited for, or ended by a signal. Codes 125
// to 127 come from the child in Tool before the tool itself runs.
struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as an empty string, the same as an empty file. Tool counts on
// this for output that went elsewhere.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// How the tool's process differs from the test's.
struct Child {
  std::vector<std::pair<std::string, std::string>> env;  // variables set for it
  bool unprivileged = false;   // as nobody when the tests run as root, who may open anything
  bool boundedMemory = false;  // a runaway read ends in bad_alloc, not in the machine's swap
  fs::path stdoutTo = {};      // its standard output, when not a file of the test's
  rlim_t fileSizeLimit = 0;    // a file may grow to this many bytes only (a full disk), 0 any
};

// A tool that has not ended after this long waits on something, and is killed.
constexpr int kPatienceMs = 20'000;

class LevelToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("ROTORFLUG_BIN_DIR");
    if (bin == nullptr) GTEST_SKIP() << "ROTORFLUG_BIN_DIR is not set";
    tool_ = fs::path(bin) / "rotorflug-level";
    if (!fs::exists(tool_)) GTEST_SKIP() << tool_ << " is not built";
    // The process id and the test's name keep tests that run at the same time out of each other's
    // directories.
    dir_ = fs::temp_directory_path() /
           ("rotorflug-level-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    // dir_ is still empty when SetUp skipped before naming it, and TearDown runs even then. The
    // error_code form keeps a failed removal from throwing.
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  // Runs the tool with `args` as they are, without a shell (paths may hold spaces).
  ToolRun Tool(const std::vector<std::string>& args, const Child& child = {}) {
    return Finish(Start(args, child));
  }

  // The tool started, its output going to files of the test's; -1 when it cannot be.
  pid_t Start(const std::vector<std::string>& args, const Child& child = {}) {
    fs::path out = dir_ / "stdout", err = dir_ / "stderr";
    fs::remove(out);
    const bool dropping = child.unprivileged && ::geteuid() == 0;
    std::vector<std::string> storage = {dropping ? ToolNobodyCanRun().string() : tool_.string()};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      int o = ::open(child.stdoutTo.empty() ? out.c_str() : child.stdoutTo.c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(126);
      for (const auto& [name, value] : child.env) ::setenv(name.c_str(), value.c_str(), 1);
      if (child.unprivileged && ::geteuid() == 0 &&
          (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        ::_exit(125);
      }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
      if (child.boundedMemory) {
        rlimit limit{rlim_t{1} << 31, rlim_t{1} << 31};
        ::setrlimit(RLIMIT_AS, &limit);
      }
#endif
      if (child.fileSizeLimit > 0) {
        ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails, as on a full disk
        rlimit limit{child.fileSizeLimit, child.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    return pid;
  }

  // Waits for the tool (for kPatienceMs at most) and reads what it wrote.
  ToolRun Finish(pid_t pid) {
    fs::path out = dir_ / "stdout", err = dir_ / "stderr";
    int status = 0;
    if (pid < 0) return {-1, "", ""};
    bool ended = false;
    for (int waited = 0; !ended && waited < kPatienceMs; waited += 10) {
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) ::usleep(10'000);
    }
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return {-1, ReadAll(out), "still waiting after " + std::to_string(kPatienceMs) + " ms\n"};
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
  }

  // The build may lie in a directory closed to nobody (a private clone): a
  // copy of the tool in the test's own directory, which nobody may enter.
  fs::path ToolNobodyCanRun() {
    // Tool calls this before it forks, while the process can still read the build. Later runs in
    // the same test find the copy and use it again.
    fs::path copy = dir_ / "bin" / tool_.filename();
    if (!fs::exists(copy)) {
      fs::create_directories(copy.parent_path());
      fs::copy_file(tool_, copy);
      // The mode is set outright, 0755, because a strict umask would have closed the new directory
      // to others.
      fs::permissions(copy.parent_path(), fs::perms::owner_all | fs::perms::group_read |
                                              fs::perms::group_exec | fs::perms::others_read |
                                              fs::perms::others_exec);
    }
    return copy;
  }

  // Whether the user a Child::unprivileged tool runs as may read `p`: not so
  // when the test directory lies in one that is private to root.
  static bool NobodyCanRead(const fs::path& p) {
    // Without root, Tool changes no user, so the test's own access is the answer.
    if (::geteuid() != 0) return ::access(p.c_str(), R_OK) == 0;
    // Giving up root cannot be undone, so a child does it and answers by its exit code. access
    // goes by the real user, which setuid changes too when root calls it. A fork or a change of
    // user that fails counts as no.
    pid_t pid = ::fork();
    if (pid == 0) {
      bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
      ::_exit(dropped && ::access(p.c_str(), R_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }

  // The name may include a subdirectory, but that must exist already: a stream that fails to open
  // is not reported here.
  fs::path Write(const std::string& name, const std::string& content) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

  fs::path tool_, dir_;
};

// The default row is 16 characters wide, the width of a level, with walls at both ends. Fifteen of
// them make a level the tool accepts.
std::string Rows(int n, const std::string& row = "#..............#") {
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += row;
    s += '\n';
  }
  return s;
}

// --help and --version are asked for: on standard output, exit code 0. A
// command line the tool does not take is its usage on stderr and exit code 2.
TEST_F(LevelToolTest, HelpAndVersionAreAnswersAndAMistakeIsTheUsage) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string outStart;  // "" for no output at all
    std::string errStart;
  };
  const std::string usage = "usage: rotorflug-level build IN.txt OUT.lev\n";
  const Case cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"--version"}, 0, "rotorflug-level ", ""},
      {{}, 2, "", usage},
      {{"frobnicate"}, 2, "", usage},
      {{"--help", "show"}, 2, "", usage},
      {{"show"}, 2, "", usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(nothing)" : c.args[0]);
    ToolRun r = Tool(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out.rfind(c.outStart, 0), 0u) << r.out;
    EXPECT_EQ(r.out.empty(), c.outStart.empty()) << r.out;
    EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << r.err;
    EXPECT_EQ(r.err.empty(), c.errStart.empty()) << r.err;
  }
  ToolRun help = Tool({"--help"});
  for (const char* word : {"build", "show", "check", "--version"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  ToolRun version = Tool({"--version"});
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1) << version.out;
  EXPECT_NE(version.out, "rotorflug-level unknown\n");
}

TEST_F(LevelToolTest, BadInputIsOneLineNamingFileAndLineWithExitCode2) {
  struct Case {
    const char* what;
    std::string file;  // name in the test directory; "" for a file that does not exist
    std::string content;
    std::string where;  // expected start of the message after the path
    const char* command;
  };
  const Case cases[] = {
      {"missing file", "", "", ": cannot be opened", "build"},
      {"wrong character", "bad.txt", Rows(5) + "#......x.......#\n" + Rows(10),
       ":6: column 8:", "build"},
      {"row too short", "short.txt", "; a comment\n" + Rows(3) + "#.....#\n" + Rows(10),
       ":5: ", "build"},
      {"too many rows", "long.txt", Rows(201), ":201: more than 200 rows", "build"},
      {"too few rows", "few.txt", Rows(10), ": 10 rows", "build"},
      {"start cells blocked", "start.txt", Rows(14) + "#......#.......#\n", ":15: the start cells",
       "build"},
      {"lev of broken rows", "broken.lev", std::string(17, '\0'), ": 17 bytes", "show"},
      {"lev with a code above 3", "code.lev", std::string(175, '\0') + "\x04", ": byte 175",
       "show"},
      {"check of a bad text", "check.txt", Rows(3) + "#..#\n" + Rows(10), ":4: ", "check"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path in = c.file.empty() ? dir_ / "nothing.txt" : Write(c.file, c.content);
    std::vector<std::string> args = {c.command, in.string()};
    if (args[0] == "build") args.push_back((dir_ / "out.lev").string());
    ToolRun r = Tool(args);
    EXPECT_EQ(r.code, 2);
    std::string start = in.string();
    start += c.where;
    // rfind with position 0 matches only at the very start, so nothing may come before the path.
    EXPECT_EQ(r.err.rfind(start, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // A build that fails must not leave an output file behind, not even a partial one.
    EXPECT_FALSE(fs::exists(dir_ / "out.lev"));
  }
}

// What the file system refuses is one line naming the file and the system's
// reason, exit code 2, never an abort.
TEST_F(LevelToolTest, FilesTheSystemRefusesAreOneLineWithTheReason) {
  fs::path good = Write("good.txt", Rows(15));
  fs::path goodLev = Write("good.lev", std::string(16 * 15, '\0'));
  fs::path out = dir_ / "out.lev";
  fs::path loop = dir_ / "loop.txt";
  // The link's target is its own name, so following it never ends and the system answers ELOOP.
  fs::create_symlink(loop.filename(), loop);
  fs::path deep = dir_;
  while (deep.string().size() <= 4200) deep /= "deep";
  // Nothing is created under this name. At more than 4200 characters it is over the system's limit
  // of 4096, which is refused before any directory is looked up.
  deep /= "level.txt";
  fs::path locked = dir_ / "locked";
  fs::create_directory(locked);
  Write("locked/level.txt", Rows(15));
  // The test directory is opened to everyone so that nobody is stopped at locked and not earlier.
  // The level inside had to be written first, as an owner who is not root is shut out as well.
  fs::permissions(dir_, fs::perms::all);
  fs::permissions(locked, fs::perms::none);
  fs::path nowhere = dir_ / "nowhere";

  struct Case {
    const char* what;
    std::vector<std::string> args;
    fs::path file;  // named in the message
    std::string reason;
    Child child;
  };
  auto opened = [](int e) { return std::string("cannot be opened: ") + std::strerror(e); };
  auto written = [](int e) { return std::string("cannot be written: ") + std::strerror(e); };
  const std::string noScratch = "no directory for the check can be made in it: ";
  // The last braces fill Child in the order of its fields: variables, unprivileged, boundedMemory,
  // stdoutTo. With a bad TMPDIR the message must name that directory, not the level being checked.
  const Case cases[] = {
      {"show of a symlink loop", {"show", loop}, loop, opened(ELOOP), {}},
      {"build of a symlink loop", {"build", loop, out}, loop, opened(ELOOP), {}},
      {"check of a symlink loop", {"check", loop}, loop, opened(ELOOP), {}},
      {"build onto a symlink loop", {"build", good, loop}, loop, written(ELOOP), {}},
      {"show of a path over 4096", {"show", deep}, deep, opened(ENAMETOOLONG), {}},
      {"check of a path over 4096", {"check", deep}, deep, opened(ENAMETOOLONG), {}},
      {"build onto a path over 4096", {"build", good, deep}, deep, written(ENAMETOOLONG), {}},
      {"show of a directory",
       {"show", dir_},
       dir_,
       std::string("cannot be read: ") + std::strerror(EISDIR),
       {}},
      {"show behind a closed directory",
       {"show", locked / "level.txt"},
       locked / "level.txt",
       opened(EACCES),
       {{}, true}},
      {"check behind a closed directory",
       {"check", locked / "level.txt"},
       locked / "level.txt",
       opened(EACCES),
       {{}, true}},
      {"build into a closed directory",
       {"build", good, locked / "out.lev"},
       locked / "out.lev",
       written(EACCES),
       {{}, true}},
      {"check with TMPDIR nowhere",
       {"check", good},
       nowhere,
       noScratch + std::strerror(ENOENT),
       {{{"TMPDIR", nowhere.string()}}}},
      {"check with TMPDIR a file",
       {"check", good},
       good,
       noScratch + std::strerror(ENOTDIR),
       {{{"TMPDIR", good.string()}}}},
      {"show onto a full disk",
       {"show", goodLev},
       "standard output",
       written(ENOSPC),
       {{}, false, false, "/dev/full"}},
      {"check onto a full disk",
       {"check", good},
       "standard output",
       written(ENOSPC),
       {{}, false, false, "/dev/full"}},
  };
  // good.txt itself is open to all, so a no means that a directory above the test's is closed. The
  // EACCES cases would then fail at the wrong place.
  const bool nobodyReads = NobodyCanRead(good);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.child.unprivileged && !nobodyReads) {
      std::printf("%s: skipped, the test directory is closed to nobody\n", c.what);
      continue;
    }
    ToolRun r = Tool(c.args, c.child);
    if (r.code == 125) GTEST_SKIP() << "cannot run the tool as nobody";
    EXPECT_EQ(r.code, 2);
    // The whole of standard error is compared, so a second line or a missing newline fails too.
    EXPECT_EQ(r.err, hosts::Printable(c.file.string()) + ": " + c.reason + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(out));
  }
  // An owner other than root needs these rights back, or TearDown could not empty the directory.
  fs::permissions(locked, fs::perms::owner_all);
}

// A level is a regular file, as the game takes it: a FIFO (with no writer,
// or one that never ends) or a device is refused unopened, never waited on.
TEST_F(LevelToolTest, SpecialFilesAreRefusedUnopened) {
  fs::path fifo = dir_ / "level.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  fs::path out = dir_ / "out.lev";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    fs::path file;
    bool writer = false;  // the test holds the FIFO open for writing meanwhile
  };
  const Case cases[] = {
      {"build of a FIFO without a writer", {"build", fifo, out}, fifo},
      {"show of a FIFO without a writer", {"show", fifo}, fifo},
      {"check of a FIFO without a writer", {"check", fifo}, fifo},
      {"check of a FIFO whose writer never ends", {"check", fifo}, fifo, true},
      {"build of /dev/zero", {"build", "/dev/zero", out}, "/dev/zero"},
      {"show of /dev/zero", {"show", "/dev/zero"}, "/dev/zero"},
      {"check of /dev/null", {"check", "/dev/null"}, "/dev/null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!fs::exists(c.file)) {
      std::printf("%s: skipped, there is no %s\n", c.what, c.file.c_str());
      continue;
    }
    int held = c.writer ? ::open(fifo.c_str(), O_RDWR | O_NONBLOCK) : -1;
    if (c.writer) {
      ASSERT_GE(held, 0);
      ASSERT_EQ(::write(held, "#..", 3), 3);
    }
    ToolRun r = Tool(c.args);
    if (held >= 0) ::close(held);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, hosts::Printable(c.file.string()) + ": is not a regular file\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(out));
  }
}

// A build replaces its output in one step: a write that fails part way (a
// full disk, here a file size limit) leaves the old level whole and nothing
// beside it; a finished one keeps the old file's mode and a link in its
// place. A FIFO in the output's place is never written to, nor replaced.
TEST_F(LevelToolTest, BuildReplacesTheOldLevelOnlyWithAWholeNewOne) {
  fs::path small = Write("small.txt", Rows(15));
  fs::path large = Write("large.txt", Rows(200, "#.T............#"));
  ASSERT_EQ(Tool({"build", small.string(), (dir_ / "old.lev").string()}).code, 0);
  const std::string old = ReadAll(dir_ / "old.lev");
  ASSERT_EQ(old.size(), 15u * 16u);
  ASSERT_EQ(Tool({"build", large.string(), (dir_ / "large.lev.want").string()}).code, 0);
  ASSERT_EQ(ReadAll(dir_ / "large.lev.want").size(), 200u * 16u);

  fs::create_directories(dir_ / "out");
  fs::path out = dir_ / "out" / "mine.lev";
  struct Case {
    const char* what;
    std::string before;  // "file", "link" (to kept.lev beside it) or "fifo"
    rlim_t fileSizeLimit;
    std::string error;  // after "OUT: cannot be written: "; "" when it is built
  };
  const Case cases[] = {
      {"onto a file, on a full disk", "file", 1024, std::strerror(EFBIG)},
      {"onto a file", "file", 0, ""},
      {"onto a link, on a full disk", "link", 1024, std::strerror(EFBIG)},
      {"onto a link", "link", 0, ""},
      {"onto a FIFO", "fifo", 0, "it is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "out");
    fs::path file = out;
    if (c.before == "link") {
      file = dir_ / "out" / "kept.lev";
      fs::create_symlink("kept.lev", out);
    }
    if (c.before == "fifo") {
      ASSERT_EQ(::mkfifo(out.c_str(), 0644), 0);
    } else {
      fs::copy_file(dir_ / "old.lev", file);
      fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    Child child;
    child.fileSizeLimit = c.fileSizeLimit;
    ToolRun r = Tool({"build", large.string(), out.string()}, child);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / "out")) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    if (c.before == "link") {
      EXPECT_EQ(names, (std::vector<std::string>{"kept.lev", "mine.lev"}));
      EXPECT_TRUE(fs::is_symlink(out));
    } else {
      EXPECT_EQ(names, std::vector<std::string>{"mine.lev"});
    }
    if (c.before == "fifo") {
      EXPECT_TRUE(fs::is_fifo(out));
    } else {
      EXPECT_EQ(ReadAll(file), c.error.empty() ? ReadAll(dir_ / "large.lev.want") : old);
      EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    EXPECT_EQ(r.code, c.error.empty() ? 0 : 2);
    EXPECT_EQ(r.err, c.error.empty() ? ""
                                     : hosts::Printable(out.string()) +
                                           ": cannot be written: " + c.error + "\n");
  }
}

// Level files are read whole, but never more than 64 MiB of them.
TEST_F(LevelToolTest, InputOverTheLimitIsRefusedUnread) {
  // Sparse files: their size costs no disk.
  auto sized = [&](const std::string& name, const std::string& start, std::uintmax_t size) {
    fs::path p = Write(name, start);
    fs::resize_file(p, size);
    return p;
  };
  const std::uintmax_t limit = hosts::kInputFileLimit;
  fs::path overText = sized("over.txt", Rows(15), limit + 1);
  fs::path overLev = sized("over.lev", "", limit + 1);
  fs::path out = dir_ / "out.lev";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    fs::path file;
  };
  const Case cases[] = {
      {"build of a text a byte too long", {"build", overText, out}, overText},
      {"check of a text a byte too long", {"check", overText}, overText},
      {"show of a level file a byte too long", {"show", overLev}, overLev},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToolRun r = Tool(c.args, {{}, false, true});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, hosts::Printable(c.file.string()) + ": is larger than 64 MiB\n");
    EXPECT_FALSE(fs::exists(out));
  }

  // At the limit a file is still read: a level whose last comment runs on.
  fs::path atLimit = sized("at-limit.txt", Rows(15) + ";", limit);
  ToolRun r = Tool({"build", atLimit.string(), out.string()}, {{}, false, true});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(fs::exists(out) ? fs::file_size(out) : 0u, 15u * 16u);
}

// A file name is outside text too: a newline or an escape sequence in it is
// shown escaped, and the message stays one plain line.
TEST_F(LevelToolTest, OddFileNamesGiveOnePlainLine) {
  const std::string name = "bad\n\x1B[2Jname\r.txt";
  fs::path bad = Write(name, Rows(5) + "#......x.......#\n" + Rows(10));
  fs::path good = Write("good.txt", Rows(15));
  fs::path missing = dir_ / ("gone\x1B]0;x\x07\n.lev");
  const struct {
    std::vector<std::string> args;
    std::string start;
  } cases[] = {
      {{"build", bad, (dir_ / "out.lev").string()},
       hosts::Printable(bad.string()) + ":6: column 8:"},
      {{"show", missing}, hosts::Printable(missing.string()) + ": cannot be opened: "},
      {{"build", good, missing / "out.lev"},
       hosts::Printable((missing / "out.lev").string()) + ": cannot be written: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    ToolRun r = Tool(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.rfind(c.start, 0), 0u) << r.err;
    // back() on an empty string is undefined, so the test must stop here and not merely note the
    // failure.
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.back(), '\n');
    // The last byte is left out, being the one newline that is allowed.
    for (std::size_t i = 0; i + 1 < r.err.size(); ++i) {
      // Where char is signed, a byte of 0x80 or more, as in UTF-8 text, would be negative and fail
      // the comparison with 0x20.
      auto b = static_cast<unsigned char>(r.err[i]);
      EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "byte " << i << " of " << r.err;
    }
  }
}

// Ctrl-C, SIGTERM or SIGHUP while a check flies the level: the check ends
// with 128 + the signal's number once its scratch directory is gone. One
// that a killed check left behind is removed by the next check, once its
// process is surely gone; anything else in $TMPDIR stays.
TEST_F(LevelToolTest, ACheckLeavesNoScratchDirectoryBehind) {
  fs::path tmp = dir_ / "tmp";
  fs::create_directories(tmp);
  const fs::path level = kLevelsDir / "level6.txt";
  auto scratch = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp)) {
      std::string name = e.path().filename();
      if (name.rfind("rotorflug-check", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  Child inTmp;
  inTmp.env = {{"TMPDIR", tmp.string()}};
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    ToolRun r;
    // The signal comes while the directory is there; a check that ended
    // before it came (it takes some milliseconds) is tried again.
    for (int attempt = 0; attempt < 5; ++attempt) {
      pid_t pid = Start({"check", level.string()}, inTmp);
      ASSERT_GT(pid, 0);
      bool seen = false;
      for (int i = 0; i < 200'000 && !seen; ++i) seen = !scratch().empty();
      if (seen) {
        ::kill(pid, SIGSTOP);  // held there, the signal waits for it
        ::kill(pid, signal);
        ::kill(pid, SIGCONT);
      }
      r = Finish(pid);
      if (seen && r.code != 0) break;
    }
    EXPECT_EQ(r.code, 128 + signal) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(scratch(), std::vector<std::string>{});
  }

  // Left by checks killed outright: one of a process that has ended, one of
  // this one (it runs), and names no check gives.
  pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string gone = "rotorflug-check." + std::to_string(ended) + ".Ab12cD";
  const std::vector<std::string> kept = {
      "rotorflug-check." + std::to_string(::getpid()) + ".Ab12cD", "rotorflug-check-Ab12cD",
      "rotorflug-check.mine"};
  for (const std::string& name : kept) fs::create_directories(tmp / name / "keep");
  fs::create_directories(tmp / gone);
  for (int n = 1; n <= 6; ++n) Write("tmp/" + gone + "/lev" + std::to_string(n) + ".lev", "");
  fs::create_symlink(dir_, tmp / gone / "l.dat");
  ToolRun r = Tool({"check", level.string()}, inTmp);
  EXPECT_EQ(r.code, 0) << r.err;
  std::vector<std::string> want = kept;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(scratch(), want);
  EXPECT_TRUE(fs::exists(dir_ / "tmp"));  // the link's target
}

// The check's report says one thing: a won level never has "no way found"
// beside it (the smallest level is won before any way is planned), and a
// level walled off is lost with the row the helicopter cannot get past.
TEST_F(LevelToolTest, TheCheckSaysWonOrLostAndWhy) {
  std::string walled = Rows(14) + std::string(16, '#') + "\n" + Rows(15);
  struct Case {
    const char* what;
    std::string text;
    int code;
    std::vector<std::string> said, unsaid;
  };
  const Case cases[] = {
      {"the smallest empty level", Rows(11), 0, {": won, no life lost"}, {"no way"}},
      {"a shipped level",
       ReadAll(kLevelsDir / "level3.txt"),
       0,
       {": won, no life lost"},
       {"no way"}},
      {"a level walled off",
       walled,
       1,
       {": lost: the helicopter crashed",
        ": no way to the end found; the helicopter cannot get "
        "past row 15\n"},
       {"won"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToolRun r = Tool({"check", Write("level.txt", c.text).string()});
    EXPECT_EQ(r.code, c.code) << r.err;
    for (const std::string& line : c.said) EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    for (const std::string& word : c.unsaid)
      EXPECT_EQ(r.out.find(word), std::string::npos) << r.out;
  }
}

TEST_F(LevelToolTest, EveryShippedLevelSurvivesTextToLevToText) {
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    fs::path text = kLevelsDir / ("level" + std::to_string(n) + ".txt");
    fs::path lev = dir_ / ("lev" + std::to_string(n) + ".lev");
    ASSERT_EQ(Tool({"build", text.string(), lev.string()}).code, 0);
    std::string bytes = ReadAll(lev);
    // The game's form: 16 bytes a row, the bottom row first.
    std::string source = ReadAll(text), rows;
    // The expected rows are taken from the text itself, without comments and empty lines, which
    // the level file does not keep.
    std::istringstream lines(source);
    std::vector<std::string> topFirst;
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && line[0] != ';') topFirst.push_back(line);
    ASSERT_EQ(bytes.size(), topFirst.size() * 16);
    // A character's place in this string is its code: '.' is 0, '#' is 1, 'T' is 2 and 't' is 3.
    const std::string codes = ".#Tt";
    for (int c = 0; c < 16; ++c)  // the file begins with the bottom row
      EXPECT_EQ(codes[static_cast<unsigned char>(bytes[c])], topFirst.back()[c]);
    for (const std::string& l : topFirst) {
      rows += l;
      rows += '\n';
    }
    // Only the bottom row was compared byte by byte. The other rows are covered here, by showing
    // them and comparing with the text, top row first.
    ToolRun shown = Tool({"show", lev.string()});
    EXPECT_EQ(shown.code, 0);
    EXPECT_EQ(shown.out, rows);
  }
}

TEST(LevelText, ShippedLevelsAreLongEnoughAndStartFree) {
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    fs::path text = kLevelsDir / ("level" + std::to_string(n) + ".txt");
    std::string error;
    // This calls the reader directly, so it also runs where the tool is not built.
    auto level = autopilot::ReadLevelFile(text.string(), error);
    ASSERT_TRUE(level) << error;
    EXPECT_GE(level->rows.size(), 150u);
    EXPECT_LE(level->rows.size(), 200u);
  }
}

}  // namespace
